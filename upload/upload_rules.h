// The sysop's rules ([rules]) on one upload: each rule that stops it, the first of the
// severest outcome (delete before hold before file), named in the finding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "config/config.h"

struct UploadFacts;

struct RuleFinding {
  RuleOutcome outcome;
  std::string why;  // "rule empty: ...", naming the rule's key
};

// nullopt: no rule stops the upload.
std::optional<RuleFinding> ApplyRules(const RulesSection& rules, const UploadFacts& facts,
                                      int64_t today);
