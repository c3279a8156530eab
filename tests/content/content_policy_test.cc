// The outcome of a content match by its kind and the sysop's [duplicates] keys, its lines,
// and the credit of whole and partial matches.
#include "content/content_policy.h"

#include <gtest/gtest.h>

#include "tests/support/case_name.h"

namespace {

// The entry is the same for every kind, so the cases differ only in the kind and the byte counts.
// The area is in lower case with its full path, while the expected lines show FILES2. The byte
// counts matter for a partial match and stay 0 otherwise.
ContentMatch Match(MatchKind kind, uint64_t new_bytes = 0, uint64_t member_bytes = 0) {
  ContentMatch match;
  match.kind = kind;
  match.of.area = "/srv/bbs/files2";
  match.of.dos_name = "OLD.ZIP";
  match.of.uploader = "Mary-ann O'brien";
  match.of.upload_date = "04/01/92";
  match.new_bytes = new_bytes;
  match.member_bytes = member_bytes;
  return match;
}

// One match judged under one configuration. The two lines are compared in full, blanks and quotes
// included, and an empty line means that nothing is to be written.
struct PolicyCase {
  const char* name;
  ContentMatch match;
  // Changes a default Config before the match is judged, so a case states only the keys it depends
  // on.
  void (*configure)(Config&);
  RuleOutcome outcome;
  int64_t credited_kilobytes;  // of 30
  bool credited_file;
  const char* log_line;
  const char* caller_line;
};

void Defaults(Config&) {}
// same_members is left alone because holding is its default already, as the SameMembersHeld case
// shows.
void HoldAll(Config& config) {
  config.duplicates.same_bytes = RuleOutcome::kHold;
  config.duplicates.partial = RuleOutcome::kHold;
}
// partial is left alone because filing is its default already.
void FileAll(Config& config) {
  config.duplicates.same_bytes = RuleOutcome::kFile;
  config.duplicates.same_members = RuleOutcome::kFile;
}
void DeleteRepacks(Config& config) { config.duplicates.same_members = RuleOutcome::kDelete; }
void CreditNewShare(Config& config) { config.credit.partial = PartialCredit::kNew; }
// Adds the credit for held files on top of HoldAll. The partial credit stays at its default, which
// counts the whole file.
void HeldCredited(Config& config) {
  HoldAll(config);
  config.credit.held = true;
}

class PolicyCases : public testing::TestWithParam<PolicyCase> {};

// Each case starts from a fresh Config, so no setting carries over. The upload is COPY.ZIP with 30
// kilobytes throughout, the base of the credits in the table.
TEST_P(PolicyCases, GiveTheOutcomeCreditAndLines) {
  const PolicyCase& c = GetParam();
  Config config;
  c.configure(config);
  const ContentVerdict verdict = JudgeContent(config, c.match, "COPY.ZIP", 30);
  EXPECT_EQ(verdict.outcome, c.outcome);
  EXPECT_EQ(verdict.credited_kilobytes, c.credited_kilobytes);
  EXPECT_EQ(verdict.credited_file, c.credited_file);
  EXPECT_EQ(verdict.log_line, c.log_line);
  EXPECT_EQ(verdict.caller_line, c.caller_line);
}

// A partial match with 10,000 new bytes of 40,000 is 25% new. Credited by its new share, 30
// kilobytes give 7.5, rounded up to 8; by default they give the full 30. Being held takes the
// credit away unless held files are credited, and then the whole 30 counts again. A file with the
// same bytes earns nothing even when it is filed. The log line of a deleted file has its own
// opening and no quotes around the name, unlike those of held and filed ones.
const PolicyCase kPolicyCases[] = {
    {"NoMatch", Match(MatchKind::kNone), Defaults, RuleOutcome::kFile, 30, true, "", ""},
    {"SameBytesDeleted", Match(MatchKind::kSameBytes), Defaults, RuleOutcome::kDelete, 0, false,
     " - Tamberlo uploaded a duplicate COPY.ZIP: it has the content of FILES2\\OLD.ZIP, uploaded "
     "by Mary-ann O'brien on 04/01/92",
     "COPY.ZIP is on the board already as FILES2\\OLD.ZIP: not filed."},
    {"SameMembersHeld", Match(MatchKind::kSameMembers), Defaults, RuleOutcome::kHold, 0, false,
     " - Tamberlo held \"COPY.ZIP\": its members are all in FILES2\\OLD.ZIP, uploaded by Mary-ann "
     "O'brien on 04/01/92",
     "COPY.ZIP is on the board already as FILES2\\OLD.ZIP: held for the sysop."},
    {"PartialFiledWhole", Match(MatchKind::kPartial, 10'000, 40'000), Defaults, RuleOutcome::kFile,
     30, true,
     " - Tamberlo filed \"COPY.ZIP\": 25% of it is new, some of the rest is in FILES2\\OLD.ZIP, "
     "uploaded by Mary-ann O'brien on 04/01/92",
     "COPY.ZIP is partly on the board already as FILES2\\OLD.ZIP: 25% of it is new."},
    {"PartialCreditedItsNewShare", Match(MatchKind::kPartial, 10'000, 40'000), CreditNewShare,
     RuleOutcome::kFile, 8, true,
     " - Tamberlo filed \"COPY.ZIP\": 25% of it is new, some of the rest is in FILES2\\OLD.ZIP, "
     "uploaded by Mary-ann O'brien on 04/01/92",
     "COPY.ZIP is partly on the board already as FILES2\\OLD.ZIP: 25% of it is new."},
    {"SameBytesHeld", Match(MatchKind::kSameBytes), HoldAll, RuleOutcome::kHold, 0, false,
     " - Tamberlo held \"COPY.ZIP\": it has the content of FILES2\\OLD.ZIP, uploaded by Mary-ann "
     "O'brien on 04/01/92",
     "COPY.ZIP is on the board already as FILES2\\OLD.ZIP: held for the sysop."},
    {"PartialHeldIsNotCredited", Match(MatchKind::kPartial, 10'000, 40'000), HoldAll,
     RuleOutcome::kHold, 0, false,
     " - Tamberlo held \"COPY.ZIP\": 25% of it is new, some of the rest is in FILES2\\OLD.ZIP, "
     "uploaded by Mary-ann O'brien on 04/01/92",
     "COPY.ZIP is partly on the board already as FILES2\\OLD.ZIP: held for the sysop."},
    {"PartialHeldCreditedAsHeldFilesAre", Match(MatchKind::kPartial, 10'000, 40'000), HeldCredited,
     RuleOutcome::kHold, 30, true,
     " - Tamberlo held \"COPY.ZIP\": 25% of it is new, some of the rest is in FILES2\\OLD.ZIP, "
     "uploaded by Mary-ann O'brien on 04/01/92",
     "COPY.ZIP is partly on the board already as FILES2\\OLD.ZIP: held for the sysop."},
    {"SameBytesFiledIsNotCredited", Match(MatchKind::kSameBytes), FileAll, RuleOutcome::kFile, 0,
     false,
     " - Tamberlo filed \"COPY.ZIP\": it has the content of FILES2\\OLD.ZIP, uploaded by Mary-ann "
     "O'brien on 04/01/92",
     "COPY.ZIP is on the board already as FILES2\\OLD.ZIP: not credited."},
    {"SameMembersDeleted", Match(MatchKind::kSameMembers), DeleteRepacks, RuleOutcome::kDelete, 0,
     false,
     " - Tamberlo uploaded a duplicate COPY.ZIP: its members are all in FILES2\\OLD.ZIP, uploaded "
     "by Mary-ann O'brien on 04/01/92",
     "COPY.ZIP is on the board already as FILES2\\OLD.ZIP: not filed."},
};
INSTANTIATE_TEST_SUITE_P(Cases, PolicyCases, testing::ValuesIn(kPolicyCases), CaseName());

struct PlaceCase {
  const char* name;
  const char* area;
  const char* place;
};

// A suite apart from PolicyCases, because it needs only an entry and no configuration or match.
class PlaceCases : public testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceCases, ShowTheAreaAsTheBoardDoes) {
  ContentEntry entry;
  entry.area = GetParam().area;
  entry.dos_name = "OLD.ZIP";
  EXPECT_EQ(BoardPlace(entry), GetParam().place);
}

// The place is the last directory name in upper case, a backslash and the file name. For
// /srv/bbs/Games/ the slash at the end must not count as an empty last name, so GAMES is shown.
// Without an area the backslash goes too.
const PlaceCase kPlaceCases[] = {
    {"LastNameUpperCase", "/srv/bbs/files2", "FILES2\\OLD.ZIP"},
    {"TrailingSlash", "/srv/bbs/Games/", "GAMES\\OLD.ZIP"},
    {"NoDirectory", "", "OLD.ZIP"},
    {"RelativeArea", "files", "FILES\\OLD.ZIP"},
};
INSTANTIATE_TEST_SUITE_P(Cases, PlaceCases, testing::ValuesIn(kPlaceCases), CaseName());

// Checks why, the reason by itself, without the upload's name or the outcome around it. The fields
// are cleared one after the other on the same match, so the first check lacks the uploader and the
// second lacks both. With the date alone the text still reads as a sentence, "uploaded on
// 04/01/92", and with neither the whole clause and its comma are gone.
TEST(JudgeContent, AnEntryWithoutUploaderOrDateLeavesThemOut) {
  ContentMatch match = Match(MatchKind::kSameBytes);
  match.of.uploader.clear();
  EXPECT_EQ(JudgeContent(Config{}, match, "COPY.ZIP", 30).why,
            "it has the content of FILES2\\OLD.ZIP, uploaded on 04/01/92");
  match.of.upload_date.clear();
  EXPECT_EQ(JudgeContent(Config{}, match, "COPY.ZIP", 30).why,
            "it has the content of FILES2\\OLD.ZIP");
}

}  // namespace
