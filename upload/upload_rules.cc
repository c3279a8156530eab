#include "upload/upload_rules.h"

#include <vector>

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
  std::vector<RuleFinding> found;
  if (facts.size == 0) {
    found.push_back({rules.empty, "rule empty: the file is empty"});
  } else if (rules.min_size != 0 && facts.size < rules.min_size) {
    found.push_back({rules.size, "rule min_size: " + std::to_string(facts.size) + " bytes"});
  } else if (rules.max_size != 0 && facts.size > rules.max_size) {
    found.push_back({rules.size, "rule max_size: " + std::to_string(facts.size) + " bytes"});
  }
  for (const std::string& pattern : rules.names) {
    if (WildcardMatches(pattern, facts.dos_name) || WildcardMatches(pattern, facts.host_name)) {
      found.push_back({rules.name, "rule names: " + pattern});
      break;
    }
  }
  const std::string extension = UpperAscii(Extension(facts.dos_name));
  for (const std::string& wanted : rules.archive_extensions) {
    if (!facts.archive && !extension.empty() && UpperAscii(wanted) == extension) {
      found.push_back(
          {rules.not_archive, "rule archive_extensions: ." + extension + " that is no archive"});
      break;
    }
  }
  if (rules.max_age_days != 0 && facts.archive && facts.newest_member_day >= 0 &&
      today - facts.newest_member_day > rules.max_age_days) {
    found.push_back({rules.age, "rule max_age_days: its newest member is " +
                                    std::to_string(today - facts.newest_member_day) + " days old"});
  }
  const RuleFinding* worst = nullptr;
  for (const RuleFinding& finding : found)
    if (finding.outcome != RuleOutcome::kFile &&
        (worst == nullptr || Severity(finding.outcome) > Severity(worst->outcome)))
      worst = &finding;
  if (worst == nullptr) return std::nullopt;
  return *worst;
}
