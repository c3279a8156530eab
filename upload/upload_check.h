// The checks of a filing step for one file, without filing it (tamberlo-check): for a
// board that runs a command on each upload to decide whether to keep it. The archive
// test now; the other checks of a filing step (the scan, the rules, the match against
// the board's index) come in as UploadChecks. The answer is one of the codes such hooks
// read, with its reason in one line, and the archive's description.
#pragma once

#include <string>
#include <vector>

#include "base/str.h"
#include "platform/archive/archive_reader.h"
#include "platform/fs/file_system.h"
#include "upload/archive_checks.h"

// The hook's exit codes. Its own enum, as the door's ExitCode means other things by the
// same numbers: these are the codes the boards' upload hooks read.
enum class CheckExit { kKeep = 0, kReject = 1, kCouldNotCheck = 2, kHold = 3 };

struct CheckVerdict {
  CheckExit exit = CheckExit::kKeep;
  std::string reason;  // one line, no line end
};

// What the checks see of the file: its path, its look (a link not followed) and what the
// archive test found.
struct CheckSubject {
  std::string path;
  FsStat stat;
  ArchiveAnswer archive;
};

// A further check of the filing step, run after the archive test.
class UploadCheck {
 public:
  virtual ~UploadCheck() = default;
  virtual CheckVerdict Check(const CheckSubject& subject) = 0;
};

struct CheckResult {
  CheckVerdict verdict;
  Str<78> description;  // the archive's, as a record would get it; empty: none
};

// Checks the file at the host path: a missing one could not be checked; anything but a
// regular file is rejected; an archive that fails its test is held; then each further
// check. The gravest verdict stands (reject, then hold, then could not check, then
// keep), the first of equal ones. describe: the archive's description is wanted.
CheckResult CheckUpload(FileSystem& fs, ArchiveReader& archives, const ArchiveSwitches& switches,
                        const std::string& path, bool describe,
                        const std::vector<UploadCheck*>& more = {});
