// The archive reader for formats that libarchive does not read (ARJ; in a ZIP, PKZIP 1.x's
// shrink, reduce and implode, and Deflate64; LHarc's lh1), through the outside lister and
// unpacker when they are installed at their fixed paths: one run of the lister lists and
// tests, with each member's date and CRC; a stored description member is read where it
// lies, a packed one unpacked to the unpacker's standard output. When either program is
// missing, nothing runs and no file counts as an archive. Archives among the members are
// not read as archives here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/archive/archive_reader.h"
#include "platform/process/process_runner.h"

struct UnarSetup {
  std::string lister = "/usr/bin/lsar";
  std::string unpacker = "/usr/bin/unar";
  size_t members = 100'000;
  // For each run; the unpacker writes no file at all.
  ProcessLimits limits{.file_bytes = 0};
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
