// Filing without a caller (tamberlo-file): a directory of the sysop's, and with
// recursive its subdirectories, filed into an area by the filing run's own step (the
// duplicate test, the record, the SYSOP.LOG lines, the move, the archive's description
// and test, the database locked a batch at a time), with no line, no prompt and no
// description pass. A run ended at any point is made whole by the same run again, as a
// caller's is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/str.h"
#include "door/door.h"
#include "platform/archive/archive_reader.h"
#include "upload/door_parameters.h"
#include "upload/filing_line_wait.h"
#include "upload/run_report.h"
#include "upload/upload_checks.h"

struct CollectionFiling {
  bool recursive = false;
  // A name of USER.LST, letters in any case; empty: the sysop's record 0. A name without
  // a record goes into the records only, and is credited nothing.
  std::string uploader_name;
  // The uploader's record is credited, as a caller's is; then the name must have one.
  bool credit = false;
  // Nothing is changed: the report says what the run would do.
  bool dry_run = false;
  // A file's description from the collection's lists: those before the archive's
  // description member (after_archive false), then those after it when the archive gave
  // none. dir: the source directory, ending in "/". Empty: none.
  std::function<Str<78>(const std::string& dir, const std::string& host_name,
                        const std::string& dos_name, bool after_archive)>
      describe;
  Str<78> default_description = "?";
  // A subdirectory that recursive finds (a host path ending in "/") is not entered when
  // this gives a why: one not empty has it reported as left, with the why (a directory
  // no area takes); an empty one leaves it unreported (another run files it). Not set:
  // every one is entered.
  std::function<std::optional<std::string>(const std::string& dir)> not_entered;
  // Entries of a source directory that are no uploads (its lists): not looked at.
  std::function<bool(const std::string& host_name)> skip;
  // The entries of a source directory held at a time: it is read a part of this many
  // at a time, in name order.
  size_t part_size = 8192;
  // After each file's step, with what it did.
  std::function<void(const UploadResult&)> stepped;
};

// line: parameter 1 the source directory, 2 the area, 3 USER.LST's directory, 6 the
// database and 8 SYSOP.LOG's directory, the directories ending in a separator. report
// holds what was done however the run ends; a failed file operation ends the program
// with the runtime error report, as the door's run does. line_wait: the listener the door
// was built with (file_uploads.h).
void FileCollection(Door& door, FilingLineWait& line_wait, ArchiveReader& archives,
                    const DoorParameters& parameters, RunReport& report,
                    const CollectionFiling& filing, const UploadChecks& checks);
