#include "upload/archive_checks.h"

#include <string>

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

ArchiveFindings ExamineUpload(Dos& dos, ArchiveReader& archives, const ArchiveSwitches& switches,
                              std::string_view dos_path, bool described) {
  const ArchiveQuestion question{switches.describe && !described, switches.test};
  if (!question.description && !question.test) return {};
  const Dos::Mapped mapped = dos.Map(dos_path);
  if (mapped.error != kDosOk) return {};
  const ArchiveAnswer answer = archives.Read(mapped.host_path, question);
  ArchiveFindings findings;
  if (answer.described) findings.description = DescriptionFromMember(answer.description);
  findings.failed_test = answer.test == ArchiveTest::kFailed;
  return findings;
}
