// The filing run's look into an uploaded archive: an upload that the transfer log left
// without a description takes the one its archive carries, and an archive is tested
// before it is filed, a failed one to be held. Two environment switches turn these off:
// DIZREAD=OFF the descriptions, ARCTEST=OFF the test (any case; any other value, or
// none, leaves them on).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/str.h"
#include "platform/archive/archive_reader.h"
#include "platform/process/environment.h"

inline constexpr std::string_view kDescriptionSwitch = "DIZREAD";
inline constexpr std::string_view kTestSwitch = "ARCTEST";

struct ArchiveSwitches {
  bool describe = true;
  bool test = true;
};
ArchiveSwitches ReadArchiveSwitches(const Environment& environment);

struct ArchiveFindings {
  Str<78> description;       // from the archive's description member; empty: none
  bool failed_test = false;  // damaged or truncated: filed, but held
};

// The upload at host_path, as the scan of the upload directory found it; described: the
// transfer log gave its description already. on_archive is called once its first bytes
// show an archive, before it is read further (ArchiveQuestion::on_archive).
ArchiveFindings ExamineUpload(ArchiveReader& archives, const ArchiveSwitches& switches,
                              const std::string& host_path, bool described,
                              std::function<void()> on_archive = {});
