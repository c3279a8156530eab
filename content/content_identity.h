// What a file is, for matching it against the content index: its size, its XXH3-128 hash
// and, for an archive, the fingerprint of its members.
#pragma once
#include <string>

#include "platform/index/content_index.h"
class FileSystem;  // platform/dos/file_system.h

struct ContentIdentity {
  uint64_t size = 0;
  Hash128 hash{};
  std::vector<MemberPrint> members;  // the fingerprint: left out are the members too small to
                                     // mean anything and the configured ignore list
  bool is_archive = false;
};
struct IgnoredMember {
  std::string name;
  uint32_t crc32 = 0;
};  // crc32 0: any CRC
// Reads the file once for the hash; an archive's members come from the archive reader.
// False with `error` set when the file cannot be read.
bool IdentifyContent(FileSystem& fs, const std::string& host_path,
                     const std::vector<IgnoredMember>& ignored, ContentIdentity& out,
                     std::string& error);
