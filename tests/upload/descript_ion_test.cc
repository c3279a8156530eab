// DESCRIPT.ION as collections carry it, each form read into descriptions by name.
#include "upload/descript_ion.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/case_name.h"

namespace {

struct DescriptIonCase {
  std::string name;
  std::string text;
  // Keyed by the name in upper case, whatever the case in the text: game.zip is expected as
  // GAME.ZIP.
  std::map<std::string, std::string> descriptions;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. A failure then shows the case's name.
void PrintTo(const DescriptIonCase& c, std::ostream* os) { *os << c.name; }

class DescriptIonForms : public testing::TestWithParam<DescriptIonCase> {};

TEST_P(DescriptIonForms, ReadsTheDescriptions) {
  // The whole map is compared, so an entry made from a line that should be skipped fails the case
  // as much as a missing one.
  EXPECT_EQ(ReadDescriptIon(GetParam().text), GetParam().descriptions);
}

// An unclosed quote costs its own line and no more: the GAME.ZIP line after it is still read. Byte
// 04h ends the description, and the rest of that line is dropped.
INSTANTIATE_TEST_SUITE_P(
    Table, DescriptIonForms,
    testing::Values(
        DescriptIonCase{"NameThenDescription",
                        "game.zip A maze game\r\ntools.arj Disk tools\r\n",
                        {{"GAME.ZIP", "A maze game"}, {"TOOLS.ARJ", "Disk tools"}}},
        DescriptIonCase{"QuotedNameWithBlanks",
                        "\"maze game.zip\" A maze game\n",
                        {{"MAZE GAME.ZIP", "A maze game"}}},
        DescriptIonCase{
            "UnclosedQuoteSkipped", "\"maze game.zip A maze\nGAME.ZIP ok\n", {{"GAME.ZIP", "ok"}}},
        DescriptIonCase{"ProgramDataAfter04h",
                        "GAME.ZIP A maze game\x04\xc2more\r\n",
                        {{"GAME.ZIP", "A maze game"}}},
        DescriptIonCase{
            "TrailingBlanksAndNoLineEnd", "GAME.ZIP   A game   ", {{"GAME.ZIP", "A game"}}},
        DescriptIonCase{"FirstOfTwiceListedStands",
                        "GAME.ZIP First\nGAME.ZIP Second\n",
                        {{"GAME.ZIP", "First"}}},
        DescriptIonCase{"EmptyLinesSkipped", "\r\n\r\nGAME.ZIP A\r\n", {{"GAME.ZIP", "A"}}}),
    CaseName());

}  // namespace
