/*
 * Turns the settings and one read of an upload into what the filing run acts on: a description, a
 * reason to hold, and facts for later rules. ReadArchiveSwitches settles what is wanted;
 * ExamineUpload puts that into a single question, so the archive is asked about once, and
 * translates the answer. The two text helpers word the reasons for the log.
 */
#include "upload/archive_checks.h"

#include "platform/archive/unar_reader.h"
#include "upload/description_member.h"
#include "upload/readable_description.h"
#include "upload/text_helpers.h"

namespace {

// The switch's value when set, else the configuration's.
bool Switch(const Environment& environment, std::string_view name, bool configured) {
  const std::string value = environment.Get(name);
  if (value.empty()) return configured;
  // Values such as 0 or NO therefore turn the switch on.
  return UpperText(value) != "OFF";
}

// 100000 as "100,000".
std::string GroupedNumber(uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (size_t at = 0; at < digits.size(); ++at) {
    // A comma goes in where the digits left are a multiple of three: 100000 gets one at index 3,
    // with three left. Without the test for at > 0 it would also start with a comma.
    if (at > 0 && (digits.size() - at) % 3 == 0) grouped += ',';
    grouped += digits[at];
  }
  return grouped;
}

}  // namespace

ArchiveSwitches ReadArchiveSwitches(const Environment& environment,
                                    const ArchivesSection& configured,
                                    const DescriptionsSection& descriptions) {
  // newest and members keep their default of false here; a caller that needs them sets them on the
  // result.
  ArchiveSwitches switches;
  switches.describe = Switch(environment, kDescriptionSwitch, configured.describe);
  switches.test = Switch(environment, kTestSwitch, configured.test);
  switches.readable = descriptions.readable;
  switches.depth = static_cast<int>(configured.depth);
  return switches;
}

std::string LoggedMemberName(std::string_view member) {
  constexpr size_t kShown = 120;
  std::string shown;
  for (char c : member.substr(0, kShown)) shown += c >= ' ' && c <= '~' && c != '"' ? c : '?';
  if (member.size() > kShown) shown += "...";
  return shown;
}

std::string GaveUpWhy(ArchiveLimit limit) {
  // The figures are those of default-constructed limits, so the text is right only for a reader
  // that runs with the defaults.
  const ArchiveLimits limits;
  const UnarSetup outside;
  std::string why = "it could not be tested: ";
  switch (limit) {
    case ArchiveLimit::kMembers:
      return why + "more than " + GroupedNumber(limits.members) + " members";
    case ArchiveLimit::kBytes:
      // The shift rounds down to whole GiB, as the division below does to whole seconds.
      return why + "more than " + GroupedNumber(limits.unpacked_bytes >> 30) + " GiB unpacked";
    case ArchiveLimit::kTime:
      return why + "more than " + GroupedNumber(limits.milliseconds / 1000) + " seconds";
    case ArchiveLimit::kRatio:
      return why + "it unpacks to more than " + GroupedNumber(limits.ratio) + " times its size";
    case ArchiveLimit::kListing:
      return why + "a listing of more than " + GroupedNumber(outside.limits.output_bytes >> 20) +
             " MiB";
    case ArchiveLimit::kStopRequested:
      return why + "the run was asked to end";
    case ArchiveLimit::kNone:
      break;
  }
  return why + "past a limit";
}

ArchiveFindings ExamineUpload(ArchiveReader& archives, const ArchiveSwitches& switches,
                              const std::string& host_path, bool described,
                              std::function<void()> on_archive, const StopRequest* stop) {
  ArchiveQuestion question{switches.describe && !described, switches.test, std::move(on_archive)};
  question.stop = stop;
  question.newest = switches.newest;
  question.depth = switches.depth;
  question.members = switches.members;
  question.small_whole = switches.members;
  // With nothing wanted the reader is not called, so archive stays false even for an upload that
  // is one.
  if (!question.description && !question.test && !question.newest && !question.members) return {};
  ArchiveAnswer answer = archives.Read(host_path, question);
  ArchiveFindings findings;
  findings.io_error = answer.io_error;
  findings.unreadable = answer.unreadable;
  // After a host error held is still false and the other findings are unset, so callers must look
  // at io_error first.
  if (answer.io_error != 0) return findings;
  if (answer.described)
    findings.description = switches.readable ? ReadableDescription(answer.description)
                                             : DescriptionFromMember(answer.description);
  if (answer.test == ArchiveTest::kFailed) {
    findings.held = true;
    findings.held_why = answer.damaged_member.empty()
                            ? "it failed its archive test"
                            : "its member \"" + LoggedMemberName(answer.damaged_member) +
                                  "\" failed its archive test";
  } else if (answer.test == ArchiveTest::kGaveUp) {
    findings.held = true;
    findings.held_why = GaveUpWhy(answer.limit);
  }
  findings.archive = answer.archive;
  // This says the members were asked for, not that there are any.
  findings.members_read = question.members;
  findings.members = answer.members;
  findings.read_whole = answer.read_whole;
  findings.whole = std::move(answer.whole);
  // 1 January 1985, the first day the records count, in seconds since 1970.
  constexpr int64_t kDayZero = 473'385'600;
  // An earlier time must be kept out: an hour before day zero, the division would round toward
  // zero and give day 0 instead of unknown. A time of 473,472,000 gives day 1.
  if (answer.newest_member_time >= kDayZero)
    findings.newest_member_day = (answer.newest_member_time - kDayZero) / 86'400;
  return findings;
}
