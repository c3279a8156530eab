// The directory index on its own: the names in one buffer, the table over their upper
// case, entries removed and added again, aliases, and growth past the listing's room.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ascii.h"
#include "platform/dos/dos_index.h"

namespace {

FsListing ListingOf(const std::vector<std::string>& names) {
  FsListing listing;
  for (const std::string& name : names) EXPECT_TRUE(listing.Add(name, FsType::kFile));
  return listing;
}

std::vector<uint32_t> Keyed(const DirIndex& index, std::string_view key) {
  std::vector<uint32_t> found;
  ForEachKeyed(index, key, [&](uint32_t i) {
    found.push_back(i);
    return false;
  });
  return found;
}

TEST(FsListingTest, HoldsEveryNameInOneBuffer) {
  FsListing listing;
  EXPECT_TRUE(listing.Add("a", FsType::kFile));
  EXPECT_TRUE(listing.Add("", FsType::kOther));
  EXPECT_TRUE(listing.Add(std::string(255, 'x'), FsType::kDirectory));
  EXPECT_FALSE(listing.Add(std::string(70000, 'y'), FsType::kFile));  // no host has one
  ASSERT_EQ(listing.names.size(), 3u);
  EXPECT_EQ(listing.NameAt(0), "a");
  EXPECT_EQ(listing.NameAt(1), "");
  EXPECT_EQ(listing.NameAt(2), std::string(255, 'x'));
  EXPECT_EQ(listing.names[2].type, FsType::kDirectory);
  EXPECT_EQ(listing.text.size(), 256u);
  EXPECT_EQ(sizeof(DosEntry), 8u);
}

// The hash takes names eight bytes at a time: every length and every byte, letters in
// either case alike, and nothing but ASCII letters changes case.
TEST(DirIndexTest, TheHashIsOfTheUpperCaseName) {
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  for (size_t length = 0; length <= all.size(); ++length) {
    std::string name = all.substr(all.size() - length);
    ASSERT_EQ(HashUpper(name), HashUpper(UpperAscii(name))) << length;
    std::string lower = name;
    for (char& c : lower) c = LowerAsciiChar(c);
    ASSERT_EQ(HashUpper(lower), HashUpper(name)) << length;
  }
  EXPECT_NE(HashUpper("A"), HashUpper(std::string_view("a\0", 2)));  // a zero byte counts
  EXPECT_NE(HashUpper("{"), HashUpper("["));                         // 7Bh and 5Bh: no letters
  EXPECT_NE(HashUpper("\xe1"), HashUpper("\xc1"));                   // nor bytes of 80h and above
  EXPECT_NE(HashUpper("`"), HashUpper("@"));
  EXPECT_NE(HashUpper("FILE0001.ZIP"), HashUpper("FILE0002.ZIP"));
}

TEST(DirIndexTest, NamesAreFoundInAnyCaseAndClashesAreReported) {
  DirIndex index;
  std::vector<uint32_t> shared;
  SetEntries(index, ListingOf({"FOO.ZIP", "bar.txt", "Foo.zip", "long name.zip", "foo.zip"}),
             &shared);
  // Each entry that shares its upper-case name with one before it.
  EXPECT_EQ(shared, (std::vector<uint32_t>{2, 4}));
  EXPECT_EQ(Keyed(index, "foo.ZIP"), (std::vector<uint32_t>{0, 2, 4}));
  EXPECT_EQ(Keyed(index, "BAR.TXT"), std::vector<uint32_t>{1});
  EXPECT_TRUE(Keyed(index, "BAR").empty());
  EXPECT_EQ(FindExact(index, "Foo.zip"), 2u);
  EXPECT_EQ(FindExact(index, "FOO.zip"), kNoEntry);  // exact spelling only
  // Every entry shown under its upper-case host name until it is given an alias.
  EXPECT_EQ(DosName(index, 3), "LONG NAME.ZIP");
  EXPECT_TRUE(HasDosName(index, 2, "FOO.ZIP"));
  EXPECT_TRUE(HasDosName(index, 2, "foo.zip"));
  EXPECT_FALSE(HasDosName(index, 2, "FOO.ZI"));
}

TEST(DirIndexTest, AnAliasFindsItsEntryUntilItIsReplaced) {
  DirIndex index;
  std::vector<uint32_t> shared;
  SetEntries(index, ListingOf({"long name.zip", "other.zip"}), &shared);
  AliasEntry(index, 0, "LONGNA~1.ZIP");
  EXPECT_TRUE(index.Aliased(0));
  EXPECT_FALSE(index.Aliased(1));
  EXPECT_EQ(DosName(index, 0), "LONGNA~1.ZIP");
  EXPECT_TRUE(HasDosName(index, 0, "longna~1.zip"));
  EXPECT_FALSE(HasDosName(index, 0, "LONG NAME.ZIP"));
  EXPECT_EQ(Keyed(index, "longna~1.zip"), std::vector<uint32_t>{0});
  EXPECT_EQ(Keyed(index, "LONG NAME.ZIP"), std::vector<uint32_t>{0});  // its host name too
  AliasEntry(index, 0, "LONGNA~2.ZIP");
  EXPECT_TRUE(Keyed(index, "LONGNA~1.ZIP").empty());
  EXPECT_EQ(index.aliases.count("LONGNA~1.ZIP"), 0u);
  EXPECT_EQ(Keyed(index, "LONGNA~2.ZIP"), std::vector<uint32_t>{0});
  // A removed entry is found under neither.
  index.listing.names[0].flags |= kEntryRemoved;
  EXPECT_TRUE(Keyed(index, "LONGNA~2.ZIP").empty());
  EXPECT_TRUE(Keyed(index, "long name.zip").empty());
}

TEST(DirIndexTest, ANameRemovedAndAddedAgainIsANewEntry) {
  DirIndex index;
  std::vector<uint32_t> shared;
  SetEntries(index, ListingOf({"a.zip", "b.zip"}), &shared);
  index.listing.names[0].flags |= kEntryRemoved;
  EXPECT_EQ(FindExact(index, "a.zip"), kNoEntry);
  uint32_t again = AddEntry(index, "A.zip", FsType::kDirectory, HashUpper("A.zip"));
  EXPECT_EQ(again, 2u);
  EXPECT_EQ(FindExact(index, "A.zip"), again);
  EXPECT_EQ(Keyed(index, "A.ZIP"), std::vector<uint32_t>{again});
  EXPECT_EQ(index[again].type, FsType::kDirectory);
  EXPECT_EQ(index.Host(0), "a.zip");  // the removed entry keeps its place and name
  EXPECT_FALSE(index.Live(0));
}

// Far more entries added than the listing had, each name longer than the last: the
// table and the buffer of names grow many times, and every name stays found.
TEST(DirIndexTest, EntriesAddedPastTheListingsRoomStayFound) {
  DirIndex index;
  std::vector<uint32_t> shared;
  SetEntries(index, ListingOf({"first.zip"}), &shared);
  const size_t text_room = index.listing.text.capacity();
  std::vector<std::string> added;
  for (int i = 0; i < 5000; ++i) {
    std::string name = "added " + std::to_string(i) + std::string(i % 40, 'x') + ".zip";
    AddEntry(index, name, FsType::kFile, HashUpper(name));
    added.push_back(name);
  }
  EXPECT_GT(index.listing.text.size(), text_room);
  EXPECT_LE(2 * index.size(), index.slots.size());  // at most half full
  EXPECT_EQ(index.slots.size() & (index.slots.size() - 1), 0u);
  EXPECT_EQ(FindExact(index, "first.zip"), 0u);
  for (size_t i = 0; i < added.size(); ++i) {
    ASSERT_EQ(FindExact(index, added[i]), i + 1) << added[i];
    ASSERT_EQ(index.Host(static_cast<uint32_t>(i + 1)), added[i]);
  }
  EXPECT_EQ(Keyed(index, UpperAscii(added[4321])), std::vector<uint32_t>{4322});
}

}  // namespace
