// The archive reader that tests set: it answers what a test put in, and records what it
// was asked.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/archive/archive_reader.h"

// An answer of the four fields most tests set.
ArchiveAnswer ArchiveAnswered(bool archive, bool described, std::string description,
                              ArchiveTest test, ArchiveLimit limit = ArchiveLimit::kNone);

class FakeArchiveReader : public ArchiveReader {
 public:
  // By host path; any other file is no archive. Only what is asked comes back; the
  // question's on_archive is called for an answer that is an archive.
  std::map<std::string, ArchiveAnswer> answers;
  struct Asked {
    std::string host_path;
    ArchiveQuestion question;
  };
  std::vector<Asked> asked;
  ArchiveAnswer Read(const std::string& host_path, const ArchiveQuestion& question) override;
};
