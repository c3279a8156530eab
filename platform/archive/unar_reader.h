// The archive reader for formats that libarchive does not read (ARJ; in a ZIP, PKZIP 1.x's
// shrink, reduce and implode, and Deflate64; LHarc's lh1), through the outside lister and
// unpacker when they are installed at their fixed paths: the lister lists and tests, the
// unpacker writes the one description member into a private directory that is removed
// again. When either program is missing, nothing runs and no file counts as an archive.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/archive/archive_reader.h"
#include "platform/process/process_runner.h"

struct UnarSetup {
  std::string lister = "/usr/bin/lsar";
  std::string unpacker = "/usr/bin/unar";
  std::string temp_base = "/tmp";  // the private directory is made in here
  size_t members = 100'000;
  // For each run; file_bytes caps the unpacked member.
  ProcessLimits limits{.file_bytes = uint64_t{1} << 20};
};

class UnarReader : public ArchiveReader {
 public:
  explicit UnarReader(ProcessRunner& runner, UnarSetup setup = {})
      : runner_(runner), setup_(std::move(setup)) {}
  ArchiveAnswer Read(const std::string& host_path, const ArchiveQuestion& question) override;

 private:
  ProcessRunner& runner_;
  UnarSetup setup_;
};
