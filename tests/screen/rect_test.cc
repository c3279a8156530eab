/*
 * Runs the rectangle operations on the console's in-memory 80 by 25 screen and compares cells with
 * a copy taken beforehand. Rectangles are given as left, top, right, bottom, counted from 1 with
 * both edges included. The fixture fills the screen with a pattern first, so cells that move, or
 * change when they should not, can be told apart.
 */
#include "screen/rect.h"

#include <gtest/gtest.h>

#include "screen/video.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_keyboard.h"
#include "tests/fakes/fake_terminal.h"

namespace {

struct RectTest : ::testing::Test {
  FakeTerminal terminal;
  FakeKeyboard keyboard;
  FakeClock clock;
  Console console{terminal, keyboard, clock};

  void SetUp() override {
    // The attribute is the row number and the letter follows row plus column, so a cell copied
    // from the wrong row shows in its attribute and one from a neighbouring column in its letter.
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column)
        console.screen.at(column, row) =
            Cell{static_cast<uint8_t>('A' + (row + column) % 26), static_cast<uint8_t>(row)};
    // Away from the home position, so an operation that moves the cursor is noticed.
    console.screen.cursor_column = 17;
    console.screen.cursor_row = 9;
  }
};

TEST(MakeAttr, ForegroundInLowBitsBackgroundInHigh) {
  EXPECT_EQ(MakeAttr(0, 7), 0x70);
  // The second argument goes into the high four bits: 1 * 16 + 15 is 0x1F.
  EXPECT_EQ(MakeAttr(15, 1), 0x1F);
  EXPECT_EQ(MakeAttr(15, 15), 0xFF);
}

TEST(FillText, CopiesOfOneCharacter) {
  EXPECT_TRUE(FillText(0, 'x').empty());
  EXPECT_EQ(FillText(3, '-'), "---");
  EXPECT_EQ(FillText(80, ' ').size(), 80);
  // A negative count acts as 0, and a count above 80 is cut to one screen row.
  EXPECT_TRUE(FillText(-2, 'x').empty());
  EXPECT_EQ(FillText(300, 'x').size(), 80);
}

TEST_F(RectTest, ScrollAreaUpMovesRowsAndBlanksTheBottomRowKeepingItsAttributes) {
  Screen before = console.screen;
  ScrollAreaUp(console, {1, 1, 80, 23});
  for (int row = 1; row <= 22; ++row)
    for (int column = 1; column <= 80; ++column)
      ASSERT_EQ(console.screen.at(column, row), before.at(column, row + 1)) << column << "," << row;
  for (int column = 1; column <= 80; ++column) {
    // The vacated row keeps its own attribute, here 23, and does not take that of the row that
    // moved up.
    EXPECT_EQ(console.screen.at(column, 23), (Cell{' ', before.at(column, 23).attribute}));
    EXPECT_EQ(console.screen.at(column, 24), before.at(column, 24));
    EXPECT_EQ(console.screen.at(column, 25), before.at(column, 25));
  }
  EXPECT_EQ(console.screen.cursor_column, 17);
  EXPECT_EQ(console.screen.cursor_row, 9);
}

TEST_F(RectTest, BoxAndClearOfTheStatusRowsIsBlankGrey) {
  Screen before = console.screen;
  BoxAndClear(console, {1, 24, 80, 25}, MakeAttr(0, 7), BlankBorder);
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(console.screen.at(column, 24), (Cell{' ', 0x70}));
    EXPECT_EQ(console.screen.at(column, 25), (Cell{' ', 0x70}));
  }
  // Cells are stored row by row, so the first 23 * 80 are the rows above the cleared area.
  for (int i = 0; i < 23 * 80; ++i) EXPECT_EQ(console.screen.cells[i], before.cells[i]);
}

TEST_F(RectTest, BoxAndClearFramesAndClearsTheInside) {
  // A different character for each part shows the order: top left, top right, bottom left, bottom
  // right, horizontal, vertical.
  BorderSet border{'1', '2', '3', '4', '-', '|'};
  BoxAndClear(console, {3, 2, 7, 5}, MakeAttr(15, 1), border);
  const char* expected[] = {"1---2", "|   |", "|   |", "3---4"};
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 5; ++column)
      EXPECT_EQ(console.screen.at(3 + column, 2 + row),
                (Cell{static_cast<uint8_t>(expected[row][column]), 0x1F}));
  // Just outside the frame, the attribute is still the 3 that the fixture gave row 3.
  EXPECT_EQ(console.screen.at(2, 3).attribute, 3);
  EXPECT_EQ(console.screen.at(8, 3).attribute, 3);
}

TEST_F(RectTest, ClearAreaTakesARightEdgePast80As80) {
  Screen before = console.screen;
  ClearArea(console, {75, 3, 120, 3}, MakeAttr(7, 0));
  for (int column = 75; column <= 80; ++column)
    EXPECT_EQ(console.screen.at(column, 3), (Cell{' ', 0x07}));
  // Without the cut at 80, the remaining 40 columns would run on into row 4, and this cell would
  // be the first one hit.
  EXPECT_EQ(console.screen.at(1, 4), before.at(1, 4));
}

TEST_F(RectTest, OverlappingCopyMatchesACopyThroughASeparateScreen) {
  Screen before = console.screen;
  // Source and target share columns 15 to 30 of rows 8 to 15. A plain copy from the top down would
  // read rows it had already overwritten.
  CopyRect(console, {10, 5, 30, 15}, 15, 8);
  for (int row = 0; row <= 10; ++row)
    for (int column = 0; column <= 20; ++column)
      ASSERT_EQ(console.screen.at(15 + column, 8 + row), before.at(10 + column, 5 + row));
  EXPECT_EQ(console.screen.at(10, 5), before.at(10, 5));
}

TEST_F(RectTest, SaveAndRestoreRectRoundTrip) {
  // The caller provides width times height cells, filled row by row: index 5 is the third column
  // of the second row.
  Cell buffer[3 * 2];
  SaveRect(console, {78, 1, 80, 2}, buffer);
  EXPECT_EQ(buffer[0], console.screen.at(78, 1));
  EXPECT_EQ(buffer[5], console.screen.at(80, 2));
  RestoreRect(console, {1, 20, 3, 21}, buffer);
  EXPECT_EQ(console.screen.at(1, 20), buffer[0]);
  EXPECT_EQ(console.screen.at(3, 21), buffer[5]);
}

}  // namespace
