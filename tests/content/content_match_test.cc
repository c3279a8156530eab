// Matching an upload against the board's content index: the same bytes, the same members
// or a subset of one file's, a partial match with its new share, and what never matches
// (the upload's own place, a file gone, an allowed name).
#include "content/content_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/fake_content_index.h"
#include "tests/support/case_name.h"

namespace {

Hash128 HashOf(uint8_t seed) {
  Hash128 hash{};
  hash.fill(seed);
  return hash;
}

// Members by (size, CRC): sizes in bytes, CRCs small numbers that tell them apart.
const MemberPrint kReadme{1'000, 1};
const MemberPrint kGame{40'000, 2};
const MemberPrint kData{59'000, 3};
const MemberPrint kPatch{10'000, 4};

ContentEntry Entry(const std::string& area, const std::string& name, uint64_t size, uint8_t seed,
                   std::vector<MemberPrint> members) {
  std::sort(members.begin(), members.end());
  return {area, name, size, HashOf(seed), std::move(members), "Mary-ann O'brien", "04/01/92"};
}

ContentIdentity Upload(uint64_t size, uint8_t seed, std::vector<MemberPrint> members) {
  std::sort(members.begin(), members.end());
  ContentIdentity identity;
  identity.size = size;
  identity.hash = HashOf(seed);
  identity.is_archive = !members.empty();
  identity.members = std::move(members);
  return identity;
}

// The board: OLD.ZIP in FILES2 (three members), NOTES.TXT in FILES (no archive).
class MatchContentTest : public testing::Test {
 protected:
  MatchContentTest() {
    EXPECT_EQ(index.Begin(), IndexStatus::kOk);
    EXPECT_EQ(index.Add(Entry("/bbs/files2", "OLD.ZIP", 30'000, 7, {kReadme, kGame, kData})),
              IndexStatus::kOk);
    EXPECT_EQ(index.Add(Entry("/bbs/files", "NOTES.TXT", 5'000, 9, {})), IndexStatus::kOk);
    EXPECT_EQ(index.Commit(), IndexStatus::kOk);
  }
  FakeContentIndex index;
  const ContentSelf upload_place{"/bbs/files", "NEW.ZIP"};
};

struct MatchCase {
  const char* name;
  ContentIdentity upload;
  MatchKind kind;
  const char* of;         // the entry's name; "" none
  uint64_t new_bytes;     // partial
  uint64_t member_bytes;  // partial
};

class MatchCases : public MatchContentTest, public testing::WithParamInterface<MatchCase> {};

TEST_P(MatchCases, FindTheKindAndTheFile) {
  const MatchCase& c = GetParam();
  const ContentMatch match = MatchContent(index, c.upload, upload_place);
  EXPECT_EQ(match.kind, c.kind);
  EXPECT_EQ(match.of.dos_name, c.of);
  if (c.kind == MatchKind::kPartial) {
    EXPECT_EQ(match.new_bytes, c.new_bytes);
    EXPECT_EQ(match.member_bytes, c.member_bytes);
  }
}

const MatchCase kMatchCases[] = {
    {"RenamedCopy", Upload(30'000, 7, {kReadme, kGame, kData}), MatchKind::kSameBytes, "OLD.ZIP", 0,
     0},
    {"SameBytesNoArchive", Upload(5'000, 9, {}), MatchKind::kSameBytes, "NOTES.TXT", 0, 0},
    {"SameHashOtherSizeIsNone", Upload(5'001, 9, {}), MatchKind::kNone, "", 0, 0},
    {"Repacked", Upload(31'000, 1, {kReadme, kGame, kData}), MatchKind::kSameMembers, "OLD.ZIP", 0,
     0},
    {"SubsetOfOneFile", Upload(20'000, 2, {kGame, kData}), MatchKind::kSameMembers, "OLD.ZIP", 0,
     0},
    {"PartialWithItsNewShare", Upload(25'000, 3, {kGame, kPatch}), MatchKind::kPartial, "OLD.ZIP",
     10'000, 50'000},
    {"EveryMemberNew", Upload(25'000, 4, {kPatch}), MatchKind::kNone, "", 0, 0},
    {"NoArchiveOtherBytes", Upload(5'000, 5, {}), MatchKind::kNone, "", 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Cases, MatchCases, testing::ValuesIn(kMatchCases), CaseName());

TEST_F(MatchContentTest, TheUploadsOwnPlaceIsNoMatch) {
  // A run ended after the entry of NEW.ZIP was added and before its move, run again.
  ASSERT_EQ(index.Begin(), IndexStatus::kOk);
  ASSERT_EQ(index.Add(Entry("/bbs/files", "NEW.ZIP", 12'000, 11, {kPatch})), IndexStatus::kOk);
  ASSERT_EQ(index.Commit(), IndexStatus::kOk);
  EXPECT_EQ(MatchContent(index, Upload(12'000, 11, {kPatch}), upload_place).kind, MatchKind::kNone);
  // The same name in another area is another file.
  const ContentSelf elsewhere{"/bbs/files2", "NEW.ZIP"};
  EXPECT_EQ(MatchContent(index, Upload(12'000, 11, {kPatch}), elsewhere).kind,
            MatchKind::kSameBytes);
}

TEST_F(MatchContentTest, AnEntryThatDoesNotCountIsPassedOver) {
  // OLD.ZIP has gone from its area; a copy of it in FILES3 is still there.
  ASSERT_EQ(index.Begin(), IndexStatus::kOk);
  ASSERT_EQ(index.Add(Entry("/bbs/files3", "COPY.ZIP", 30'000, 7, {kReadme, kGame, kData})),
            IndexStatus::kOk);
  ASSERT_EQ(index.Commit(), IndexStatus::kOk);
  std::vector<std::string> asked;
  const EntryCounts counts = [&](const ContentEntry& entry) {
    asked.push_back(entry.dos_name);
    return entry.dos_name != "OLD.ZIP";
  };
  const ContentMatch match =
      MatchContent(index, Upload(30'000, 7, {kReadme}), upload_place, counts);
  EXPECT_EQ(match.kind, MatchKind::kSameBytes);
  EXPECT_EQ(match.of.area, "/bbs/files3");
  const EntryCounts none = [](const ContentEntry&) { return false; };
  EXPECT_EQ(
      MatchContent(index, Upload(30'000, 7, {kReadme, kGame, kData}), upload_place, none).kind,
      MatchKind::kNone);
  // Known members only in files that do not count: nothing of it is on the board.
  EXPECT_EQ(MatchContent(index, Upload(25'000, 3, {kGame, kPatch}), upload_place, none).kind,
            MatchKind::kNone);
}

TEST_F(MatchContentTest, APartialMatchNamesAFileHoldingItsLargestKnownMember) {
  ASSERT_EQ(index.Begin(), IndexStatus::kOk);
  ASSERT_EQ(index.Add(Entry("/bbs/files", "PATCH.ZIP", 9'000, 12, {kPatch})), IndexStatus::kOk);
  ASSERT_EQ(index.Commit(), IndexStatus::kOk);
  // Its members lie in two files, none of which holds them all: a partial match, all known.
  const ContentMatch match = MatchContent(index, Upload(60'000, 13, {kData, kPatch}), upload_place);
  EXPECT_EQ(match.kind, MatchKind::kPartial);
  EXPECT_EQ(match.of.dos_name, "OLD.ZIP");
  EXPECT_EQ(match.new_bytes, 0u);
  EXPECT_EQ(NewPercent(match), 0);
}

struct ShareCase {
  const char* name;
  MatchKind kind;
  uint64_t new_bytes;
  uint64_t member_bytes;
  int64_t kilobytes;
  int percent;
  int64_t new_kilobytes;
};

class ShareCases : public testing::TestWithParam<ShareCase> {};

TEST_P(ShareCases, CountTheNewShare) {
  const ShareCase& c = GetParam();
  ContentMatch match;
  match.kind = c.kind;
  match.new_bytes = c.new_bytes;
  match.member_bytes = c.member_bytes;
  EXPECT_EQ(NewPercent(match), c.percent);
  EXPECT_EQ(NewKilobytes(c.kilobytes, match), c.new_kilobytes);
}

const ShareCase kShareCases[] = {
    {"NoMatchIsAllNew", MatchKind::kNone, 0, 0, 30, 100, 30},
    {"SameBytesIsNothingNew", MatchKind::kSameBytes, 0, 0, 30, 0, 0},
    {"SameMembersIsNothingNew", MatchKind::kSameMembers, 0, 0, 30, 0, 0},
    {"AFifth", MatchKind::kPartial, 10'000, 50'000, 25, 20, 5},
    {"HalfAKilobyteRoundsUp", MatchKind::kPartial, 1, 2, 3, 50, 2},
    {"AlmostAllIsNotAll", MatchKind::kPartial, 999, 1'000, 100, 99, 100},
    {"HugeSizesDoNotOverflow", MatchKind::kPartial, uint64_t{1} << 62, uint64_t{1} << 63,
     INT64_C(1) << 40, 50, INT64_C(1) << 39},
    {"NoBytesAtAll", MatchKind::kPartial, 0, 0, 3, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Cases, ShareCases, testing::ValuesIn(kShareCases), CaseName());

}  // namespace
