// The judgement on one upload: each rule with its outcome and line, the severest standing,
// the scan's result, and what is credited.
#include "upload/upload_checks.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "upload/dos_wildcard.h"

namespace {

// The facts' texts stay for the whole test program.
std::string_view Kept(std::string text) {
  // A deque keeps its elements in place when one is added at the end, so the views handed out
  // earlier stay valid; a vector would move the strings as it grows. Being local, it is built at
  // the first call, which comes while kRuleCases is still being initialized.
  static std::deque<std::string> kept;
  return kept.emplace_back(std::move(text));
}

// By default the file is no archive and its newest member's day is unknown (-1). The host name
// equals the DOS name unless a test replaces it afterwards.
UploadFacts Facts(const std::string& name, uint64_t size, bool archive = false,
                  int64_t newest = -1) {
  UploadFacts facts;
  facts.dos_name = Kept(name);
  facts.host_name = facts.dos_name;
  facts.host_path = Kept("/up/" + name);
  facts.size = size;
  facts.archive = archive;
  facts.newest_member_day = newest;
  return facts;
}

struct RuleCase {
  const char* name;
  UploadFacts facts;
  RuleOutcome outcome;
  const char* line;  // "" none
};
// GoogleTest finds this by the argument's type and prints the case's name instead of the struct's
// raw bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class RulesTest : public testing::TestWithParam<RuleCase> {};

TEST_P(RulesTest, GiveTheOutcomeAndNameTheRule) {
  UploadChecks checks;
  RulesSection& rules = checks.config.rules;
  rules.min_size = 100;
  rules.max_size = 1 << 20;
  // The order counts for the line: ~TMP.EXE matches both patterns, and the first, *.EXE, is the
  // one named.
  rules.names = {"*.EXE", "~*"};
  rules.name = RuleOutcome::kDelete;
  rules.archive_extensions = {"zip", "ARJ"};
  rules.max_age_days = 3650;
  // The 10'000 is today on the same day count as newest_member_day. OLD.ZIP at day 6000 is 4000
  // days old, past the 3650 allowed, while GAME.ZIP at day 9000 is 1000 days old and is filed.
  const UploadVerdict verdict = JudgeUpload(checks, GetParam().facts, 10'000, std::nullopt);
  EXPECT_EQ(verdict.outcome, GetParam().outcome);
  EXPECT_EQ(verdict.line, GetParam().line);
  // With the credit settings left at their defaults, a deleted upload is credited just as a filed
  // one is; a held one is not.
  EXPECT_EQ(verdict.credited, GetParam().outcome != RuleOutcome::kHold);
}

// Some facts break two rules at once. The empty file is also under min_size, yet the line names
// rule empty; ~TMP.EXE is empty too, but the deletion by name outranks that hold.
const RuleCase kRuleCases[] = {
    {"Filed", Facts("GAME.ZIP", 5000, true, 9000), RuleOutcome::kFile, ""},
    {"Empty", Facts("EMPTY.TXT", 0), RuleOutcome::kHold,
     " - Tamberlo held \"EMPTY.TXT\": rule empty: the file is empty"},
    {"TooSmall", Facts("TINY.TXT", 99), RuleOutcome::kHold,
     " - Tamberlo held \"TINY.TXT\": rule min_size: 99 bytes"},
    {"TooLarge", Facts("HUGE.TXT", (1 << 20) + 1), RuleOutcome::kHold,
     " - Tamberlo held \"HUGE.TXT\": rule max_size: 1048577 bytes"},
    {"NamedInAnyCase", Facts("setup.exe", 5000), RuleOutcome::kDelete,
     " - Tamberlo deleted \"setup.exe\": rule names: *.EXE"},
    {"DeleteOutranksHold", Facts("~TMP.EXE", 0), RuleOutcome::kDelete,
     " - Tamberlo deleted \"~TMP.EXE\": rule names: *.EXE"},
    {"MustBeAnArchive", Facts("NOTES.ZIP", 5000), RuleOutcome::kHold,
     " - Tamberlo held \"NOTES.ZIP\": rule archive_extensions: .ZIP that is no archive"},
    {"TooOld", Facts("OLD.ZIP", 5000, true, 6000), RuleOutcome::kHold,
     " - Tamberlo held \"OLD.ZIP\": rule max_age_days: its newest member is 4000 days old"},
};
// The case names become part of the test names, so they must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, RulesTest, testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JudgeUpload, TheHostNameIsMatchedToo) {
  UploadChecks checks;
  checks.config.rules.names = {"*.scr"};
  UploadFacts facts = Facts("HOLIDA~1.SCR", 5000);
  facts.host_name = "holiday.pics.scr";
  EXPECT_EQ(JudgeUpload(checks, facts, 0, std::nullopt).outcome, RuleOutcome::kHold);
}

TEST(JudgeUpload, AVirusFoundIsNeverCredited) {
  UploadChecks checks;
  // Credit for held files is turned on so that the refusal below can come only from the virus.
  checks.config.credit.held = true;
  const UploadVerdict verdict = JudgeUpload(checks, Facts("GAME.ZIP", 5000), 0,
                                            ScanResult{ScanVerdict::kFound, "Eicar-Signature"});
  EXPECT_EQ(verdict.outcome, RuleOutcome::kHold);
  EXPECT_FALSE(verdict.credited);
  EXPECT_EQ(verdict.line, " - Tamberlo held \"GAME.ZIP\": a virus found: Eicar-Signature");
}

TEST(JudgeUpload, HeldFilesAreCreditedWhenConfigured) {
  UploadChecks checks;
  checks.config.credit.held = true;
  // The same facts are held without credit in the Empty case above; credit.held turns the credit
  // round.
  EXPECT_TRUE(JudgeUpload(checks, Facts("EMPTY.TXT", 0), 0, std::nullopt).credited);
}

TEST(JudgeUpload, ARuleThatDeletesWinsOverTheScan) {
  UploadChecks checks;
  checks.config.rules.names = {"*.COM"};
  // Both the name rule and the scan object to this file. The deletion is graver than the hold a
  // virus brings, so the line names the rule and leaves the signature out.
  checks.config.rules.name = RuleOutcome::kDelete;
  const UploadVerdict verdict = JudgeUpload(checks, Facts("EICAR.COM", 68), 0,
                                            ScanResult{ScanVerdict::kFound, "Eicar-Signature"});
  EXPECT_EQ(verdict.outcome, RuleOutcome::kDelete);
  EXPECT_EQ(verdict.line, " - Tamberlo deleted \"EICAR.COM\": rule names: *.COM");
}

struct WildcardCase {
  const char* name;
  const char* pattern;
  const char* file;
  bool matches;
};
void PrintTo(const WildcardCase& c, std::ostream* os) { *os << c.name; }
class WildcardTest : public testing::TestWithParam<WildcardCase> {};
TEST_P(WildcardTest, Matches) {
  // The pattern comes first and the file name second; swapped arguments would still compile, as
  // both are plain strings.
  EXPECT_EQ(WildcardMatches(GetParam().pattern, GetParam().file), GetParam().matches);
}
// In BackTracks the first star takes X and the second takes YA, since the B must be the last
// character. ManyStarsNoBlowUp has no b to find, so a matcher that tried each way of sharing the
// a's among the stars would run for a very long time before it answered false.
const WildcardCase kWildcardCases[] = {
    {"Extension", "*.EXE", "GAME.EXE", true},
    {"ExtensionInAnyCase", "*.exe", "GAME.EXE", true},
    {"OtherExtension", "*.EXE", "GAME.EXT", false},
    {"Prefix", "~*", "~TEMP.TXT", true},
    {"PrefixElsewhere", "~*", "A~TEMP.TXT", false},
    {"OneCharacter", "GAME?.ZIP", "GAME2.ZIP", true},
    {"OneCharacterNotNone", "GAME?.ZIP", "GAME.ZIP", false},
    {"StarMatchesNone", "GAME*.ZIP", "GAME.ZIP", true},
    {"BackTracks", "*A*B", "XAYAB", true},
    {"ManyStarsNoBlowUp", "*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
};
INSTANTIATE_TEST_SUITE_P(Cases, WildcardTest, testing::ValuesIn(kWildcardCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
