// The forms of FILES.BBS that collections come with, each read into descriptions by name.
#include "upload/files_bbs.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/case_name.h"

namespace {

// Runs ReadFilesBbs over a table of short listing texts and compares the whole returned map with
// the expected one, so an extra entry fails a case just as a missing one does. Each row reaches
// the one test body as its gtest parameter and shares nothing with the other rows. A further form
// of listing therefore needs only a further row.
struct FilesBbsCase {
  std::string name;
  std::string text;
  // Keys are expected in upper case even where the text has lower case: "game.zip" is looked for
  // as GAME.ZIP. A name alone on its line maps to an empty description, while a line that is no
  // entry leaves no key.
  std::map<std::string, std::string> descriptions;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FilesBbsCase. Without it a failure would show the struct's raw bytes.
void PrintTo(const FilesBbsCase& c, std::ostream* os) { *os << c.name; }

class FilesBbsForms : public testing::TestWithParam<FilesBbsCase> {};

TEST_P(FilesBbsForms, ReadsTheDescriptions) {
  EXPECT_EQ(ReadFilesBbs(GetParam().text), GetParam().descriptions);
}

// Size and date columns are dropped in either order, so "2024-01-31 120K Newest" leaves "Newest".
// Continuation lines lose their indent and mark and are joined by one space: "A maze game", "| for
// two players" and "|and a computer" become one sentence. A continuation belongs to the entry just
// above it, so "more of second" goes with the dropped second listing and is not added to "First".
INSTANTIATE_TEST_SUITE_P(
    Table, FilesBbsForms,
    testing::Values(
        FilesBbsCase{"NameThenDescription",
                     "GAME.ZIP A maze game\r\nTOOLS.ARJ   Disk tools\r\n",
                     {{"GAME.ZIP", "A maze game"}, {"TOOLS.ARJ", "Disk tools"}}},
        FilesBbsCase{
            "LowerCaseNameAndTab", "game.zip\tA maze game\n", {{"GAME.ZIP", "A maze game"}}},
        FilesBbsCase{
            "SizeAndDateColumns",
            "GAME.ZIP    123456  04-05-92  A maze game\r\n"
            "TOOLS.ARJ   1,234,567 1992/04/05 Disk tools\r\n"
            "NEW.ZIP     2024-01-31 120K Newest\r\n",
            {{"GAME.ZIP", "A maze game"}, {"TOOLS.ARJ", "Disk tools"}, {"NEW.ZIP", "Newest"}}},
        FilesBbsCase{
            "DownloadCount", "GAME.ZIP [12] A maze game\r\n", {{"GAME.ZIP", "A maze game"}}},
        FilesBbsCase{"ContinuedByIndent",
                     "GAME.ZIP A maze game\r\n                for two players\r\n",
                     {{"GAME.ZIP", "A maze game for two players"}}},
        FilesBbsCase{"ContinuedByBar",
                     "GAME.ZIP 123456 04-05-92 A maze game\r\n"
                     "                         | for two players\r\n"
                     "|and a computer\r\n",
                     {{"GAME.ZIP", "A maze game for two players and a computer"}}},
        FilesBbsCase{"ContinuedByPlus",
                     "GAME.ZIP A maze game\r\n+ for two\r\n  + players\r\n",
                     {{"GAME.ZIP", "A maze game for two players"}}},
        FilesBbsCase{"HeadingsAndRulesSkipped",
                     "-----------------------\r\n"
                     "== Games ==\r\n"
                     "\r\n"
                     "GAME.ZIP A maze game\r\n",
                     {{"GAME.ZIP", "A maze game"}}},
        FilesBbsCase{"BlankLineEndsTheDescription",
                     "GAME.ZIP A maze game\r\n\r\n   not the game's\r\n",
                     {{"GAME.ZIP", "A maze game"}}},
        FilesBbsCase{"ContinuationWithoutEntry",
                     "   | nobody's\r\nGAME.ZIP A game\r\n",
                     {{"GAME.ZIP", "A game"}}},
        FilesBbsCase{"FirstOfTwiceListedStands",
                     "GAME.ZIP First\r\nGAME.ZIP Second\r\n  more of second\r\n",
                     {{"GAME.ZIP", "First"}}},
        FilesBbsCase{"NameAlone", "GAME.ZIP\r\n", {{"GAME.ZIP", ""}}},
        FilesBbsCase{
            "NumberAsDescriptionKeptWhenNothingFollows", "GAME.ZIP 1994\r\n", {{"GAME.ZIP", ""}}},
        FilesBbsCase{
            "QuotedOrPathNamesAreNoEntries", "\"A B.ZIP\" quoted\r\nDIR\\GAME.ZIP path\r\n", {}},
        FilesBbsCase{"NoLineEndAtTheEnd", "GAME.ZIP A maze game", {{"GAME.ZIP", "A maze game"}}}),
    CaseName());

}  // namespace
