#include "platform/archive/lsar_listing.h"

#include <gtest/gtest.h>

namespace {

TEST(LsarListingTest, ReadsEachMembersNameIndexAndKind) {
  const LsarListing listing = ParseLsarListing(R"({
  "lsarFormatVersion": 2,
  "lsarContents": [
    {"ARJCRC32": -1833992873, "XADFileName": "FILE_ID.DIZ", "XADIndex": 0,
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
  EXPECT_EQ(listing.members[1].name, "d/sub\xC3\xA9 \"q\"");
  EXPECT_TRUE(listing.members[1].directory);
  EXPECT_TRUE(listing.members[2].link);
  EXPECT_FALSE(listing.members[2].encrypted);
  EXPECT_TRUE(listing.members[3].encrypted);
  EXPECT_FALSE(listing.members[3].directory);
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
  const LsarListing many =
      ParseLsarListing(R"({"lsarContents": [{"XADIndex": 0}, {"XADIndex": 1}]})", 1);
  EXPECT_FALSE(many.read);
  EXPECT_TRUE(many.too_many);
  EXPECT_TRUE(many.members.empty());
  EXPECT_TRUE(ParseLsarListing(R"({"lsarContents": [], "lsarError": 0})", 1).read);
}

// A damaged archive's listing names an error after the members read before it: they are
// kept, and the listing says it is damaged.
TEST(LsarListingTest, TheMembersBeforeAnErrorAreKept) {
  const LsarListing listing = ParseLsarListing(
      R"({"lsarContents": [{"XADFileName": "FILE_ID.DIZ", "XADIndex": 0}], "lsarError": 2})", 10);
  EXPECT_TRUE(listing.read);
  EXPECT_TRUE(listing.damaged);
  ASSERT_EQ(listing.members.size(), 1u);
  EXPECT_EQ(listing.members[0].name, "FILE_ID.DIZ");
  EXPECT_FALSE(ParseLsarListing(R"({"lsarContents": [], "lsarError": 0})", 1).damaged);
}

}  // namespace
