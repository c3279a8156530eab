// tamberlo-file's map of subdirectories to areas: the lines it takes, the lines that end
// the run, and the entry each directory is filed by.
#include "upload/collection_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace {

struct GoodMapCase {
  std::string name;
  std::string text;
  // subdir|area_dir|database|line of each entry
  std::vector<std::string> entries;
};

void PrintTo(const GoodMapCase& c, std::ostream* os) { *os << c.name; }

// Joins an entry's four fields into one string, so that a failed comparison prints them readably.
std::string Shown(const MapEntry& entry) {
  return entry.subdir + "|" + entry.area_dir + "|" + entry.database + "|" +
         std::to_string(entry.line);
}

class GoodMaps : public testing::TestWithParam<GoodMapCase> {};

TEST_P(GoodMaps, GiveTheirEntries) {
  const MapReading reading =
      ReadCollectionMap(GetParam().text, "AREAS.MAP", "/bbs/files/", "FILES.DAT");
  // Stops here on an error, since a refused map has no entries and the comparison below would only
  // hide the message.
  ASSERT_EQ(reading.error, "");
  std::vector<std::string> shown;
  for (const MapEntry& entry : reading.map.entries) shown.push_back(Shown(entry));
  EXPECT_EQ(shown, GetParam().entries);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GoodMaps,
    testing::Values(
        GoodMapCase{"Empty", "", {}},
        GoodMapCase{"CommentsAndBlankLines", "; areas of the disc\r\n\r\n   # none yet\r\n", {}},
        GoodMapCase{"TwoFieldsTakeTheGivenDatabase",
                    "GAMES games\r\n",
                    {"GAMES|/bbs/files/games/|FILES.DAT|1"}},
        GoodMapCase{"ThreeFieldsTabsAndATrailingComment",
                    "UTILS\t/bbs/utils/\tUTILS.DAT ; the tools\n",
                    {"UTILS|/bbs/utils/|UTILS.DAT|1"}},
        GoodMapCase{
            "BackslashesAndNestedSubdirectories",
            "; first\nCD1\\GAMES\\ ..\\games\nCD1 cd1\n",
            {"CD1/GAMES|/bbs/files/../games/|FILES.DAT|2", "CD1|/bbs/files/cd1/|FILES.DAT|3"}},
        GoodMapCase{"NoLineEndAtTheEnd", "A a", {"A|/bbs/files/a/|FILES.DAT|1"}},
        GoodMapCase{"EndOfFileMarkEndsTheText",
                    "A a\r\n\x1a"
                    "garbage here at all\r\n",
                    {"A|/bbs/files/a/|FILES.DAT|1"}}),
    CaseName());

// The error is compared whole, so a change of wording in the reader has to be made here too.
struct BadMapCase {
  std::string name;
  std::string text;
  std::string error;
};

void PrintTo(const BadMapCase& c, std::ostream* os) { *os << c.name; }

class BadMaps : public testing::TestWithParam<BadMapCase> {};

TEST_P(BadMaps, NameTheFileAndTheLine) {
  const MapReading reading =
      ReadCollectionMap(GetParam().text, "AREAS.MAP", "/bbs/files/", "FILES.DAT");
  EXPECT_EQ(reading.error, GetParam().error);
  EXPECT_TRUE(reading.map.entries.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadMaps,
    testing::Values(BadMapCase{"OneField", "; games\nGAMES\n",
                               "AREAS.MAP line 2: too few fields (SUBDIR AREA_DIR [DATABASE])"},
                    BadMapCase{"FourFields", "A a A.DAT extra\n",
                               "AREAS.MAP line 1: too many fields (SUBDIR AREA_DIR [DATABASE])"},
                    BadMapCase{"AbsoluteSubdirectory", "A a\n/etc etc\n",
                               "AREAS.MAP line 2: /etc is no directory below the source"},
                    BadMapCase{"SubdirectoryAbove", "../other other\n",
                               "AREAS.MAP line 1: ../other is no directory below the source"},
                    BadMapCase{"DotPart", "CD1/./GAMES games\n",
                               "AREAS.MAP line 1: CD1/./GAMES is no directory below the source"},
                    BadMapCase{"EmptyPart", "CD1//GAMES games\n",
                               "AREAS.MAP line 1: CD1//GAMES is no directory below the source"},
                    BadMapCase{"MappedTwiceInAnyCase", "Games a\r\n\r\nGAMES/ b\r\n",
                               "AREAS.MAP line 3: GAMES is mapped on line 1 already"},
                    BadMapCase{"DatabaseWithADirectory", "A a data/A.DAT\n",
                               "AREAS.MAP line 1: data/A.DAT is no file name for the database"}),
    CaseName());

struct EntryOfCase {
  std::string name;
  std::string dir;
  std::string subdir;  // of the entry found; empty: none
};

void PrintTo(const EntryOfCase& c, std::ostream* os) { *os << c.name; }

class EntriesOf : public testing::TestWithParam<EntryOfCase> {};

// The map holds a directory, one nested in it, and one whose parent is not mapped, so the rows can
// tell the nearest entry from merely the first that fits.
TEST_P(EntriesOf, TheNearestMappedDirectoryFilesIt) {
  const MapReading reading = ReadCollectionMap("CD1 one\nCD1/GAMES games\nCD2/UTILS utils\n",
                                               "AREAS.MAP", "/bbs/", "FILES.DAT");
  ASSERT_EQ(reading.error, "");
  const MapEntry* entry = EntryOf(reading.map, GetParam().dir);
  // A null entry is shown as an empty string, which is how a row says that no entry files the
  // directory.
  EXPECT_EQ(entry == nullptr ? std::string() : entry->subdir, GetParam().subdir);
}

// CD1/GAMES/ARCADE lies below both CD1 and CD1/GAMES and takes the deeper one, although CD1 comes
// first in the map. Whole path parts are compared, so CD10 is not below CD1, and mapping CD2/UTILS
// says nothing about CD2.
INSTANTIATE_TEST_SUITE_P(
    Table, EntriesOf,
    testing::Values(EntryOfCase{"Itself", "CD1", "CD1"},
                    EntryOfCase{"InAnyCase", "cd1/games", "CD1/GAMES"},
                    EntryOfCase{"BelowAMappedOne", "CD1/DOCS/OLD", "CD1"},
                    EntryOfCase{"BelowTheDeeperOne", "CD1/GAMES/ARCADE", "CD1/GAMES"},
                    EntryOfCase{"ANameThatOnlyBeginsAlike", "CD10", ""},
                    EntryOfCase{"AboveAMappedOne", "CD2", ""}, EntryOfCase{"Unmapped", "CD3", ""}),
    CaseName());

}  // namespace
