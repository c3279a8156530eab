/*
 * Feeds ParseLsarListing small JSON texts and checks the members, flags and dates it draws from
 * them. The second argument caps the number of members. The result has separate flags for a
 * listing that was read, one that is damaged and one with too many members, so several tests check
 * more than one flag. LsarDate is also tested alone, with 0 as its answer for a date it cannot
 * use.
 */
#include "platform/archive/lsar_listing.h"

#include <gtest/gtest.h>

namespace {

TEST(LsarListingTest, ReadsEachMembersNameIndexAndKind) {
  const LsarListing listing = ParseLsarListing(R"({
  "lsarFormatVersion": 2,
  "lsarContents": [
    {"ARJCRC32": -1833992873, "XADFileName": "FILE_ID.DIZ", "XADIndex": 0, "XADFileSize": 3000,
     "XADLastModificationDate": "2026-12-22 10:00:50 +0000", "XADVolumes": ["a", {"b": []}]},
    {"XADFileName": "d\/sub\u00e9 \"q\"", "XADIndex": 1, "XADIsDirectory": 1},
    {"XADFileName": "l", "XADIndex": 2, "XADIsLink": true, "XADIsEncrypted": 0},
    {"XADFileName": "s", "XADIndex": 3, "XADIsEncrypted": 1}
  ],
  "lsarEncoding": "utf-8",
  "lsarFormatName": "ARJ"
})",
                                               10);
  ASSERT_TRUE(listing.read);
  ASSERT_EQ(listing.members.size(), 4u);
  EXPECT_EQ(listing.members[0].name, "FILE_ID.DIZ");
  EXPECT_EQ(listing.members[0].index, 0);
  // The format's CRC-32, listed signed, and the size.
  EXPECT_TRUE(listing.members[0].has_crc32);
  // The listing prints the sum as a signed 32-bit number, so a negative value wraps by 2^32:
  // -1833992873 + 4294967296 = 2460974423, which is 0x92AF7D57.
  EXPECT_EQ(listing.members[0].crc32, static_cast<uint32_t>(-1833992873));
  EXPECT_EQ(listing.members[0].size, 3000u);
  EXPECT_FALSE(listing.members[1].has_crc32);
  EXPECT_EQ(listing.members[1].name, "d/sub\xC3\xA9 \"q\"");
  EXPECT_TRUE(listing.members[1].directory);
  // A flag may come as true or as 1; 0 or a missing key leaves it false.
  EXPECT_TRUE(listing.members[2].link);
  EXPECT_FALSE(listing.members[2].encrypted);
  EXPECT_TRUE(listing.members[3].encrypted);
  EXPECT_FALSE(listing.members[3].directory);
  EXPECT_TRUE(listing.members[0].has_crc32);
  EXPECT_EQ(listing.members[0].crc32, 0x92AF7D57u);  // printed signed
  EXPECT_EQ(listing.members[0].modified, 1'797'933'650);
  EXPECT_FALSE(listing.members[1].has_crc32);
}

TEST(LsarListingTest, ReadsWhereAMembersBytesLieAndItsTestResult) {
  const LsarListing listing = ParseLsarListing(R"({"lsarContents": [
    {"XADFileName": "A", "XADIndex": 0, "XADCompressionName": "None", "XADFileSize": 17,
     "XADDataOffset": 120, "XADDataLength": 17, "ZipCRC32": 4000000000,
     "lsarTestResult": "ok"},
    {"XADFileName": "B", "XADIndex": 1, "XADCompressionName": "Most",
     "lsarTestResult": "wrong_checksum"}
  ]})",
                                               10);
  ASSERT_EQ(listing.members.size(), 2u);
  const LsarMember& a = listing.members[0];
  EXPECT_TRUE(a.stored);
  EXPECT_EQ(a.size, 17u);
  EXPECT_EQ(a.data_offset, 120);
  EXPECT_EQ(a.data_length, 17);
  // A sum above 2147483647 may also be listed unsigned, so the number must not be squeezed through
  // a signed 32-bit type.
  EXPECT_EQ(a.crc32, 4'000'000'000u);
  EXPECT_EQ(a.test_result, "ok");
  EXPECT_FALSE(listing.members[1].stored);
  EXPECT_EQ(listing.members[1].test_result, "wrong_checksum");
}

TEST(LsarListingTest, ReadsTheListersDates) {
  struct {
    const char* text;
    int64_t seconds;
  } cases[] = {
      {"1970-01-02 00:00:00 +0000", 86'400},
      {"1992-03-31 12:00:00 +0000", 702'043'200},
      {"1992-03-31 14:00:00 +0200", 702'043'200},
      {"1992-03-31 07:30:00 -0430", 702'043'200},
      {"2000-02-29 00:00:00 +0000", 951'782'400},
      {"1969-12-31 00:00:00 +0000", 0},  // before 1970: unknown
      {"1992-13-01 00:00:00 +0000", 0},
      {"1992-03-31", 0},
      {"1992-03-31 12:00:00 +00:00", 0},
  };
  // The offset is subtracted to reach UTC: 14:00 at +0200 and 07:30 at -0430 are both 12:00. An
  // offset written with a colon, or a missing time, gives 0.
  for (const auto& c : cases) EXPECT_EQ(LsarDate(c.text), c.seconds) << c.text;
}

TEST(LsarListingTest, AnErrorMalformedTextOrTooManyMembersReadsAsNoListing) {
  for (
      const char* json : {
          R"({"lsarFormatVersion": 2, "lsarError": 11})",
          R"({"lsarContents": [{"XADFileName": "a", "XADIndex": 0}])",
          R"({"lsarContents": [{"XADFileName": 7}]})",
          R"({"lsarContents": [{"XADIndex": "x"}]})",
          R"({"lsarFormatVersion": 2})",
          R"([[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[)",
          R"({"lsarContents": [], "x": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]})",
          "",
      })
    EXPECT_FALSE(ParseLsarListing(json, 10).read) << json;
  // Two members against a cap of 1: the list comes back empty, not cut to the first member.
  const LsarListing many =
      ParseLsarListing(R"({"lsarContents": [{"XADIndex": 0}, {"XADIndex": 1}]})", 1);
  EXPECT_FALSE(many.read);
  EXPECT_TRUE(many.too_many);
  EXPECT_TRUE(many.members.empty());
  // An error code of 0 is no error, and an archive without members is still a listing that was
  // read.
  EXPECT_TRUE(ParseLsarListing(R"({"lsarContents": [], "lsarError": 0})", 1).read);
}

// A damaged archive's listing names an error after the members read before it: they are
// kept, and the listing says it is damaged.
TEST(LsarListingTest, TheMembersBeforeAnErrorAreKept) {
  // The nonzero error sets damaged but leaves read true, because lsarContents is present; the
  // error without lsarContents in the test above reads as no listing.
  const LsarListing listing = ParseLsarListing(
      R"({"lsarContents": [{"XADFileName": "FILE_ID.DIZ", "XADIndex": 0}], "lsarError": 2})", 10);
  EXPECT_TRUE(listing.read);
  EXPECT_TRUE(listing.damaged);
  ASSERT_EQ(listing.members.size(), 1u);
  EXPECT_EQ(listing.members[0].name, "FILE_ID.DIZ");
  EXPECT_FALSE(ParseLsarListing(R"({"lsarContents": [], "lsarError": 0})", 1).damaged);
}

}  // namespace
