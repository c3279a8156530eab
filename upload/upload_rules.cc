/*
 * Tests one upload against the configured limits, name patterns, archive extensions and age, and
 * keeps a single finding. Each test reports to the lambda met, which alone decides whether the
 * finding is replaced, so the order of the tests settles which of two equally severe rules is
 * named.
 */
#include "upload/upload_rules.h"

#include "base/ascii.h"
#include "upload/dos_wildcard.h"
#include "upload/upload_checks.h"

namespace {

int Severity(RuleOutcome outcome) {
  switch (outcome) {
    case RuleOutcome::kFile:
      return 0;
    case RuleOutcome::kHold:
      return 1;
    case RuleOutcome::kDelete:
      return 2;
  }
  return 0;
}

std::string_view Extension(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

}  // namespace

std::optional<RuleFinding> ApplyRules(const RulesSection& rules, const UploadFacts& facts,
                                      int64_t today) {
  // Each rule met: its why is made only then, and only when it outranks what was found.
  std::optional<RuleFinding> worst;
  // A rule whose outcome is kFile is switched off here. An equal outcome does not replace the
  // earlier one: a hold for size stays when a name also means hold, but gives way to a delete.
  const auto met = [&](RuleOutcome outcome, const auto& why) {
    if (outcome == RuleOutcome::kFile) return;
    if (worst && Severity(outcome) <= Severity(worst->outcome)) return;
    worst = RuleFinding{outcome, why()};
  };
  // An empty file is judged by rules.empty alone, never by min_size. A limit of 0 is no limit, and
  // a size equal to a limit passes.
  if (facts.size == 0) {
    met(rules.empty, [] { return std::string("rule empty: the file is empty"); });
  } else if (rules.min_size != 0 && facts.size < rules.min_size) {
    met(rules.size, [&] { return "rule min_size: " + std::to_string(facts.size) + " bytes"; });
  } else if (rules.max_size != 0 && facts.size > rules.max_size) {
    met(rules.size, [&] { return "rule max_size: " + std::to_string(facts.size) + " bytes"; });
  }
  for (const std::string& pattern : rules.names) {
    if (WildcardMatches(pattern, facts.dos_name) || WildcardMatches(pattern, facts.host_name)) {
      met(rules.name, [&] { return "rule names: " + pattern; });
      break;
    }
  }
  // The extension has no dot, so the configured ones must be written without it: A.TAR.GZ is
  // looked up as GZ.
  if (!facts.archive && !rules.archive_extensions.empty()) {
    const std::string extension = UpperAscii(Extension(facts.dos_name));
    for (const std::string& wanted : rules.archive_extensions) {
      if (!extension.empty() && UpperAscii(wanted) == extension) {
        met(rules.not_archive,
            [&] { return "rule archive_extensions: ." + extension + " that is no archive"; });
        break;
      }
    }
  }
  // With max_age_days 30, a newest member 30 days old passes and one 31 days old is stopped. An
  // unknown date (-1) must be ruled out before the subtraction, or it would count as very old.
  if (rules.max_age_days != 0 && facts.archive && facts.newest_member_day >= 0 &&
      today - facts.newest_member_day > rules.max_age_days) {
    met(rules.age, [&] {
      return "rule max_age_days: its newest member is " +
             std::to_string(today - facts.newest_member_day) + " days old";
    });
  }
  return worst;
}
