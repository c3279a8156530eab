/*
 * Turns the two switches and the log's description into one question for the archive reader, and
 * its answer into the findings.
 */
#include "upload/archive_checks.h"

#include "upload/description_member.h"
#include "upload/text_helpers.h"

namespace {

bool SwitchedOff(const Environment& environment, std::string_view name) {
  return UpperText(environment.Get(name)) == "OFF";
}

}  // namespace

ArchiveSwitches ReadArchiveSwitches(const Environment& environment) {
  return {!SwitchedOff(environment, kDescriptionSwitch), !SwitchedOff(environment, kTestSwitch)};
}

ArchiveFindings ExamineUpload(ArchiveReader& archives, const ArchiveSwitches& switches,
                              const std::string& host_path, bool described,
                              std::function<void()> on_archive) {
  // A description from the transfer log wins: the archive's own is asked for only when there is
  // none.
  const ArchiveQuestion question{switches.describe && !described, switches.test,
                                 std::move(on_archive)};
  // With nothing to ask, the file is not read and on_archive is not called.
  if (!question.description && !question.test) return {};
  const ArchiveAnswer answer = archives.Read(host_path, question);
  ArchiveFindings findings;
  if (answer.described) findings.description = DescriptionFromMember(answer.description);
  // Any result other than kFailed leaves the flag clear.
  findings.failed_test = answer.test == ArchiveTest::kFailed;
  return findings;
}
