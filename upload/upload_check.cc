/*
 * Decides what becomes of one uploaded file and gives the reason in one line. CheckUpload first
 * looks at the path itself: a failed look, or anything but a regular file, settles the verdict at
 * once, with no archive read and no further check run. Otherwise the archive's answer gives the
 * starting verdict, and the further checks, in the order given, can only make it graver.
 */
#include "upload/upload_check.h"

#include "platform/dos/dos.h"
#include "upload/archive_checks.h"
#include "upload/description_member.h"
#include "upload/entry_kind.h"
#include "upload/text_helpers.h"

namespace {

// Ranks the exits for comparison, since their own values are the hook's codes and not an order:
// kHold is 3 and kReject 1, yet a reject must outrank a hold.
int Gravity(CheckExit exit) {
  switch (exit) {
    case CheckExit::kReject:
      return 3;
    case CheckExit::kHold:
      return 2;
    case CheckExit::kCouldNotCheck:
      return 1;
    case CheckExit::kKeep:
      return 0;
  }
  return 0;
}

CheckVerdict ArchiveVerdict(const ArchiveAnswer& answer) {
  if (answer.io_error != 0) {
    return {CheckExit::kCouldNotCheck,
            "it cannot be read (DOS error " + NumberText(answer.io_error).str() + ")"};
  }
  if (!answer.archive) return {CheckExit::kKeep, "no archive"};
  switch (answer.test) {
    case ArchiveTest::kFailed:
      return {CheckExit::kHold, "it failed its archive test"};
    case ArchiveTest::kPassed:
      return {CheckExit::kKeep, "it passed its archive test"};
    case ArchiveTest::kUntestable:
      return {CheckExit::kKeep, "an archive with members nothing here can test"};
    case ArchiveTest::kGaveUp:
      // Past a limit, as a bomb: held, as the door files it.
      return {CheckExit::kHold, GaveUpWhy(answer.limit)};
    case ArchiveTest::kNotTested:
      break;
  }
  return {CheckExit::kKeep, "an archive, not tested"};
}

}  // namespace

CheckResult CheckUpload(FileSystem& fs, ArchiveReader& archives, const ArchiveSwitches& switches,
                        const std::string& path, bool describe,
                        const std::vector<UploadCheck*>& more) {
  CheckResult result;
  CheckSubject subject;
  subject.path = path;
  const int error = DosReadError(fs.LinkStat(path, &subject.stat));
  if (error == kDosFileNotFound || error == kDosPathNotFound) {
    result.verdict = {CheckExit::kCouldNotCheck, "no such file"};
    return result;
  }
  if (error != kDosOk) {
    result.verdict = {CheckExit::kCouldNotCheck,
                      "cannot look at it (DOS error " + NumberText(error).str() + ")"};
    return result;
  }
  if (subject.stat.type != FsType::kFile) {
    result.verdict = {CheckExit::kReject,
                      "not a regular file: " + std::string(EntryKindText(subject.stat.type))};
    return result;
  }
  const ArchiveQuestion question{describe && switches.describe, switches.test};
  if (question.description || question.test) subject.archive = archives.Read(path, question);
  // Taken before the verdict is known, so a held archive can still bring its description.
  if (subject.archive.described)
    result.description = DescriptionFromMember(subject.archive.description);
  result.verdict = ArchiveVerdict(subject.archive);
  // Strictly greater keeps the first of equal verdicts: after a hold (2), another hold changes
  // nothing and a reject (3) replaces it. The loop goes on after a reject.
  for (UploadCheck* check : more) {
    CheckVerdict verdict = check->Check(subject);
    if (Gravity(verdict.exit) > Gravity(result.verdict.exit)) result.verdict = std::move(verdict);
  }
  return result;
}
