/*
 * Writes text and saved cells into the console's in-memory screen and checks both what changed and
 * what did not. Columns and rows count from 1, while cell addresses are byte offsets from 0 with
 * two bytes to a cell. Most tests scribble over the screen first and compare it with a copy, so a
 * write outside the expected range shows up.
 */
#include "screen/video.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_keyboard.h"
#include "tests/fakes/fake_terminal.h"

namespace {

struct VideoTest : ::testing::Test {
  FakeTerminal terminal;
  FakeKeyboard keyboard;
  FakeClock clock;
  Console console{terminal, keyboard, clock};

  // Every cell distinct, so any stray write shows.
  void Scribble() {
    // The letter repeats every 26 cells and the attribute every 256, so a pair comes back only
    // after 3328 cells, more than the 2000 on the screen.
    for (int i = 0; i < kScreenColumns * kScreenRows; ++i)
      console.screen.cells[i] = Cell{static_cast<uint8_t>('a' + i % 26), static_cast<uint8_t>(i)};
  }
};

TEST_F(VideoTest, CellAddressIsRowTimes160PlusColumnTimes2) {
  EXPECT_EQ(CellAddress(1, 1), 0);
  EXPECT_EQ(CellAddress(80, 1), 158);
  EXPECT_EQ(CellAddress(1, 24), 23 * 160);
  // 24 * 160 + 79 * 2 is 3998, the last cell of the screen.
  EXPECT_EQ(CellAddress(80, 25), 3998);
  // Column 81 of row 1 is the same address as column 1 of row 2, which is how long text runs on to
  // the next row.
  EXPECT_EQ(CellAddress(81, 1), 160);  // no range check
}

TEST_F(VideoTest, PutTextOf78CharactersFillsColumns2To79) {
  Scribble();
  Screen before = console.screen;
  std::string text(78, 'X');
  PutText(console, 2, 24, 0x70, text);
  EXPECT_EQ(console.screen.at(1, 24), before.at(1, 24));
  EXPECT_EQ(console.screen.at(80, 24), before.at(80, 24));
  for (int column = 2; column <= 79; ++column)
    EXPECT_EQ(console.screen.at(column, 24), (Cell{'X', 0x70})) << column;
  for (int row = 1; row <= 25; ++row) {
    if (row == 24) continue;
    for (int column = 1; column <= 80; ++column)
      EXPECT_EQ(console.screen.at(column, row), before.at(column, row));
  }
  EXPECT_EQ(console.screen.cursor_column, before.cursor_column);
  EXPECT_EQ(console.screen.cursor_row, before.cursor_row);
}

TEST_F(VideoTest, EmptyTextChangesNothing) {
  Scribble();
  Screen before = console.screen;
  PutText(console, 5, 5, 0x1F, "");
  PutChars(console, 5, 5, "");
  EXPECT_EQ(console.screen, before);
}

TEST_F(VideoTest, TextPastColumn80ContinuesOnTheNextRow) {
  PutText(console, 79, 3, 0x1E, "abcd");
  EXPECT_EQ(console.screen.at(79, 3), (Cell{'a', 0x1E}));
  EXPECT_EQ(console.screen.at(80, 3), (Cell{'b', 0x1E}));
  EXPECT_EQ(console.screen.at(1, 4), (Cell{'c', 0x1E}));
  EXPECT_EQ(console.screen.at(2, 4), (Cell{'d', 0x1E}));
}

TEST_F(VideoTest, WritesPastTheBufferAreDropped) {
  Scribble();
  Screen before = console.screen;
  PutText(console, 79, 25, 0x4F, "abcdef");
  EXPECT_EQ(console.screen.at(79, 25), (Cell{'a', 0x4F}));
  EXPECT_EQ(console.screen.at(80, 25), (Cell{'b', 0x4F}));
  // 24 full rows and 78 columns lie before the first cell written.
  for (int i = 0; i < 78 + 24 * 80; ++i) EXPECT_EQ(console.screen.cells[i], before.cells[i]);
  // Row 0 gives an offset far past the end: nothing lands.
  PutText(console, 1, 0, 0x4F, "zz");
  // This offset, 199 * 160 + 199 * 2, is far beyond the 4000 bytes of the screen.
  PutChars(console, 200, 200, "zz");
  // Puts back the two cells that were rightly written, so the comparison of the whole screen
  // covers the stray writes.
  console.screen.at(79, 25) = before.at(79, 25);
  console.screen.at(80, 25) = before.at(80, 25);
  EXPECT_EQ(console.screen, before);
}

TEST_F(VideoTest, PutCharsLeavesEveryAttribute) {
  Scribble();
  Screen before = console.screen;
  std::string text(200, '#');
  PutChars(console, 1, 10, text);
  for (int i = 0; i < kScreenColumns * kScreenRows; ++i) {
    EXPECT_EQ(console.screen.cells[i].attribute, before.cells[i].attribute);
    // Row 10 starts at index 720, and 200 characters fill rows 10 and 11 and half of row 12.
    bool written = i >= 9 * 80 && i < 9 * 80 + 200;
    EXPECT_EQ(console.screen.cells[i].character, written ? '#' : before.cells[i].character);
  }
}

TEST_F(VideoTest, SaveAndRestoreCellsCopyCharacterAndAttribute) {
  Scribble();
  Cell saved[5];
  // The position is a byte address but the length is a number of cells.
  SaveCells(console, CellAddress(3, 2), saved, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(saved[i], console.screen.at(3 + i, 2));
  // Three cells fit in columns 78 to 80 and the other two go to the start of row 8.
  RestoreCells(console, saved, CellAddress(78, 7), 5);
  EXPECT_EQ(console.screen.at(78, 7), saved[0]);
  EXPECT_EQ(console.screen.at(80, 7), saved[2]);
  EXPECT_EQ(console.screen.at(1, 8), saved[3]);
  EXPECT_EQ(console.screen.at(2, 8), saved[4]);
}

}  // namespace
