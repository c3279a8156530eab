/*
 * Draws the two status rows on a screen filled with a known pattern and reads the cells back.
 * SelectStatusPage picks a page and draws it, or blanks the rows for page 10; DrawStatusLines
 * paints the current page again. The page's stored template lines are expanded at drawing time,
 * with ~C giving the clock and ~R the minutes left. The tests also check that the cursor, the
 * console attribute and the row above stay as they were.
 */
#include "door/status_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/door_fixture.h"

namespace {

struct StatusLinesTest : ::testing::Test, DoorFixture {
  void SetUp() override {
    door.session.StartDate = "04-05-92";
    door.session.StartTime = "21:07:33";
    door.session.MinutesLeft = 4;
    clock.Set(21, 9, 12);
    // Dots in an attribute that the tests expect nowhere on the status rows make an unpainted cell
    // easy to tell from a blank one.
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column) console.screen.at(column, row) = Cell{'.', 0x1E};
    MoveCursor(console, 33, 7);
  }

  // The characters of columns from..to of a row.
  std::string Text(int row, int from = 1, int to = 80) {
    std::string text;
    for (int column = from; column <= to; ++column)
      text += static_cast<char>(console.screen.at(column, row).character);
    return text;
  }
  void ExpectAttribute(int row, uint8_t attribute) {
    for (int column = 1; column <= 80; ++column)
      EXPECT_EQ(console.screen.at(column, row).attribute, attribute) << column << "," << row;
  }
  void ExpectCursorAt(int column, int row) {
    EXPECT_EQ(CursorColumn(console), column);
    EXPECT_EQ(CursorRow(console), row);
  }
};

TEST_F(StatusLinesTest, PageThreeFirstLineIs76CharactersFromColumn2) {
  SelectStatusPage(door.session, door.console, door.clock, 3);
  std::string expected =
      "Program started on: 04-05-92 at 21:07   Current Time : 21:09   4 Min    Left";
  ASSERT_EQ(expected.size(), 76u);
  // One space stands before the text and three after it: 1 + 76 + 3 = 80, so the bar covers the
  // full row.
  EXPECT_EQ(Text(24), " " + expected + "   ");
  ExpectAttribute(24, 0x70);
  ExpectCursorAt(33, 7);
  EXPECT_TRUE(door.session.StatusLineOn);
  EXPECT_EQ(door.session.StatusPage, 3);
}

TEST_F(StatusLinesTest, PageThreeSecondLineShowsSnoop) {
  const std::string flags = "Flags:  A:[        ]  B:[        ]  C:[        ]  D:[        ]   ";
  SelectStatusPage(door.session, door.console, door.clock, 3);
  std::string on = flags + "[Snoop ON]";
  ASSERT_EQ(on.size(), 75u);
  EXPECT_EQ(Text(25), " " + on + "    ");
  ExpectAttribute(25, 0x70);

  door.session.Snoop = false;
  // A changed Snoop shows at the next draw. "OFF" is one character longer than "ON", so the
  // padding shrinks from four spaces to three.
  DrawStatusLines(door.session, door.console, door.clock);
  std::string off = flags + "[Snoop OFF]";
  ASSERT_EQ(off.size(), 76u);
  EXPECT_EQ(Text(25), " " + off + "   ");
}

TEST_F(StatusLinesTest, TheTemplatesKeepTheirMacros) {
  DrawStatusLines(door.session, door.console, door.clock);
  // The start time has lost its seconds, but ~C and ~R stay in the stored line. If the expanded
  // text were stored instead, later draws would repeat the old time.
  EXPECT_EQ(door.session.StatusTopLines[3],
            "Program started on: 04-05-92 at 21:07   Current Time : ~C   ~R Left");
}

TEST_F(StatusLinesTest, EveryOtherPageIsTwoEmptyGreyBars) {
  for (uint8_t page : {1, 2, 4, 5, 6, 7, 8, 9}) {
    SelectStatusPage(door.session, door.console, door.clock, page);
    EXPECT_EQ(Text(24), std::string(80, ' ')) << int(page);
    EXPECT_EQ(Text(25), std::string(80, ' ')) << int(page);
    ExpectAttribute(24, 0x70);
    ExpectAttribute(25, 0x70);
    EXPECT_EQ(Text(23), std::string(80, '.'));
    ExpectCursorAt(33, 7);
  }
}

TEST_F(StatusLinesTest, F10SwitchesOffAndBlanksBothRowsInStartAttr) {
  // This differs from the bar's 0x70, so the check shows that the blanked rows take their colour
  // from StartAttr.
  console.StartAttr = 0x02;
  SelectStatusPage(door.session, door.console, door.clock, 3);
  SelectStatusPage(door.session, door.console, door.clock, 10);
  EXPECT_FALSE(door.session.StatusLineOn);
  EXPECT_EQ(door.session.StatusPage, 10);
  EXPECT_EQ(Text(24), std::string(80, ' '));
  EXPECT_EQ(Text(25), std::string(80, ' '));
  ExpectAttribute(24, 0x02);
  ExpectAttribute(25, 0x02);
  EXPECT_EQ(Text(23), std::string(80, '.'));
  ExpectCursorAt(33, 7);
}

TEST_F(StatusLinesTest, F10WhileOffBlanksTheRowsAllTheSame) {
  SelectStatusPage(door.session, door.console, door.clock, 10);
  EXPECT_EQ(Text(24), std::string(80, ' '));
  ExpectAttribute(25, 0x07);
}

TEST_F(StatusLinesTest, DrawWhileOffPaintsTheCurrentPageOnce) {
  door.session.StatusPage = 3;
  // Drawing does not depend on StatusLineOn and does not set it; a caller that wants the rows left
  // alone while off has to test the flag first.
  DrawStatusLines(door.session, door.console, door.clock);
  EXPECT_FALSE(door.session.StatusLineOn);
  EXPECT_EQ(Text(24, 2, 9), "Program ");
}

struct MacroCase {
  const char* template_line;
  int16_t minutes_left;
  const char* expanded;
};

// ~R fills exactly eight columns: "4 Min" gets three spaces, while "12345 Min" is cut to "12345
// Mi". A tilde that starts no macro becomes "?" and the next character is read afresh, so "~~R"
// gives "?" and then the minutes. Macro letters must be upper case.
TEST_F(StatusLinesTest, MacrosInATemplate) {
  const MacroCase cases[] = {
      {"~R|", 4, "4 Min   |"},
      {"[~C]", 4, "[21:09]"},
      {"~x and ~y", 4, "?x and ?y"},
      {"end ~", 4, "end ?"},
      {"~~R", 4, "?4 Min   "},
      {"~R~C~R", 0, "0 Min   21:090 Min   "},
      {"~R", -12, "-12 Min "},
      {"~R", 12345, "12345 Mi"},
      {"~r is not ~R", 4, "?r is not 4 Min   "},
      {"no macro", 4, "no macro"},
  };
  for (const MacroCase& c : cases) {
    door.session.StatusTopLines[5] = c.template_line;
    door.session.MinutesLeft = c.minutes_left;
    SelectStatusPage(door.session, door.console, door.clock, 5);
    std::string expected = c.expanded;
    // Text starts in column 2, so n characters end in column 1 + n.
    EXPECT_EQ(Text(24, 2, 1 + static_cast<int>(expected.size())), expected) << c.template_line;
    EXPECT_EQ(door.session.StatusTopLines[5], c.template_line);
  }
}

TEST_F(StatusLinesTest, ExpandedLineIsCutTo78Characters) {
  // The template is 76 characters and fits, but it expands to 74 + 8 = 82. The cut to 78 keeps
  // four characters of the minutes, "4 Mi".
  door.session.StatusBottomLines[6] = Str<78>(std::string(74, '-') + "~R");
  SelectStatusPage(door.session, door.console, door.clock, 6);
  EXPECT_EQ(Text(25), " " + std::string(74, '-') + "4 Mi ");
}

TEST_F(StatusLinesTest, ConsoleAttributeAndCursorAreLeftAsTheyWere) {
  console.StartAttr = 0x1F;
  // The bottom right corner lies inside the painted area, where output through the cursor could
  // wrap or scroll the screen.
  MoveCursor(console, 80, 25);
  SelectStatusPage(door.session, door.console, door.clock, 3);
  ExpectCursorAt(80, 25);
  EXPECT_EQ(console.StartAttr, 0x1F);
}

TEST_F(StatusLinesTest, MinuteZeroShows0Min) {
  door.session.MinutesLeft = 0;
  SelectStatusPage(door.session, door.console, door.clock, 3);
  EXPECT_NE(Text(24).find("21:09   0 Min    Left"), std::string::npos);
}

}  // namespace
