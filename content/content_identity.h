// What a file is, for matching it against the content index: its size, its XXH3-128 hash
// and, for an archive, the fingerprint of its members.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/index/content_index.h"
class ArchiveReader;  // platform/archive/archive_reader.h
struct ArchiveMember;
class FileSystem;  // platform/fs/file_system.h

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

// Members under this many bytes (a FILE_ID.DIZ, a short note) say nothing of what an
// archive holds, and are left out of its fingerprint.
inline constexpr uint64_t kFingerprintMinSize = 1024;

// Reads the file once for the hash; an archive's members come from the archive reader.
// False with `error` set when the file cannot be read.
bool IdentifyContent(FileSystem& fs, const std::string& host_path,
                     const std::vector<IgnoredMember>& ignored, ContentIdentity& out,
                     std::string& error);
// The same with the caller's archive reader, reading the archives among the members to
// `depth` ([archives] depth) as the door does.
bool IdentifyContent(FileSystem& fs, ArchiveReader& archives, const std::string& host_path,
                     const std::vector<IgnoredMember>& ignored, ContentIdentity& out,
                     std::string& error, int depth = 0);

// The parts on their own, for a caller that has read the archive's members already (the
// archive test asked with ArchiveQuestion::members).
// The file's size and hash, its bytes read once in large reads. False with `error` set.
bool HashContent(FileSystem& fs, const std::string& host_path, uint64_t& size, Hash128& hash,
                 std::string& error);
// The size and hash of bytes read already (a small file read whole).
void HashBytes(std::string_view bytes, uint64_t& size, Hash128& hash);
// The fingerprint of an archive's members at every depth read: sorted, unique, without the
// small and the ignored ones (a name is compared without its directory and case) and
// without the archives among them, whose own members stand for them.
std::vector<MemberPrint> FingerprintMembers(const std::vector<ArchiveMember>& members,
                                            const std::vector<IgnoredMember>& ignored);
