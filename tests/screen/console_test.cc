/*
 * Drives the console through fakes for terminal, keyboard and clock. Written text changes an 80 by
 * 25 cell screen with 1-based coordinates; a file or pipe also gets the raw bytes, while a
 * terminal is painted from the cells by UpdateTerminal or FlushConsole. Key bytes go the other
 * way, through the decoder to LocalKeyWaiting and ReadLocalKey. The fake clock moves only when a
 * test moves it or the code sleeps, so the paint interval and the escape wait can be checked to
 * the millisecond.
 */
#include "screen/console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/process/program_end.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_keyboard.h"
#include "tests/fakes/fake_terminal.h"

namespace {

// The fakes are declared before the console because members are destroyed in reverse order, and
// the console may still paint to its terminal while it is being destroyed.
struct ConsoleTest : ::testing::Test {
  FakeTerminal terminal;
  FakeKeyboard keyboard;
  FakeClock clock;
  Console console{terminal, keyboard, clock};

  // Trailing spaces are dropped, so written spaces at the end of a row look the same as blank
  // cells.
  std::string RowText(int row) {
    std::string text;
    for (int column = 1; column <= kScreenColumns; ++column)
      text += static_cast<char>(console.screen.at(column, row).character);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  void ExpectCursor(int column, int row) {
    EXPECT_EQ(CursorColumn(console), column);
    EXPECT_EQ(CursorRow(console), row);
  }
};

TEST_F(ConsoleTest, CarriageReturnGoesToColumn1) {
  WriteStdout(console, "abc\r");
  ExpectCursor(1, 1);
  WriteStdout(console, "X");
  EXPECT_EQ(RowText(1), "Xbc");
}

// Without a carriage return the column survives: after "ab" the cursor is at column 3, so c lands
// there on row 2.
TEST_F(ConsoleTest, LineFeedGoesDownAndKeepsTheColumn) {
  WriteStdout(console, "ab\n");
  ExpectCursor(3, 2);
  WriteStdout(console, "c\r\nd");
  EXPECT_EQ(RowText(2), "  c");
  EXPECT_EQ(RowText(3), "d");
}

TEST_F(ConsoleTest, BackspaceMovesLeftWithoutErasingAndStopsAtColumn1) {
  WriteStdout(console, "ab\b");
  ExpectCursor(2, 1);
  EXPECT_EQ(RowText(1), "ab");
  WriteStdout(console, "\b\b\b");
  ExpectCursor(1, 1);
  // From column 1, x replaces a, the space replaces x, and the final backspace returns to column
  // 1, leaving " b".
  WriteStdout(console, "x\b \b");
  EXPECT_EQ(RowText(1), " b");
  ExpectCursor(1, 1);
}

TEST_F(ConsoleTest, BellNeitherMovesNorShows) {
  WriteStdout(console, "a\ab");
  EXPECT_EQ(RowText(1), "ab");
}

TEST_F(ConsoleTest, OtherBytesAreShownInTheCellsAttribute) {
  // Writing replaces the character but leaves the cell's attribute, so 0x1E must survive. The
  // escape byte is stored like any other character and starts no sequence here.
  console.screen.at(1, 1).attribute = 0x1E;
  WriteStdout(console, std::string("\x01\x1b\xdb", 3));
  EXPECT_EQ(console.screen.at(1, 1), (Cell{0x01, 0x1E}));
  EXPECT_EQ(console.screen.at(2, 1), (Cell{0x1B, 0x07}));
  EXPECT_EQ(console.screen.at(3, 1), (Cell{0xDB, 0x07}));
}

// The wrap happens as soon as column 80 is filled, not when the next character arrives.
TEST_F(ConsoleTest, Column80WrapsToTheNextRow) {
  WriteStdout(console, std::string(79, '-'));
  ExpectCursor(80, 1);
  WriteStdout(console, "|");
  ExpectCursor(1, 2);
  WriteStdout(console, "n");
  EXPECT_EQ(console.screen.at(80, 1).character, '|');
  EXPECT_EQ(RowText(2), "n");
}

TEST_F(ConsoleTest, LineFeedOnRow25ScrollsTheWholeScreen) {
  for (int row = 1; row <= 25; ++row) {
    WriteStdout(console, "row " + std::to_string(row));
    // No line break follows row 25 here, since it would scroll before the step under test.
    if (row < 25) WriteStdout(console, "\r\n");
  }
  console.screen.at(8, 25).attribute = 0x4F;  // the cell under the cursor
  WriteStdout(console, "\r\n");
  EXPECT_EQ(RowText(1), "row 2");
  EXPECT_EQ(RowText(24), "row 25");
  EXPECT_EQ(RowText(25), "");
  EXPECT_EQ(console.screen.at(1, 25).attribute, 0x07);
  ExpectCursor(1, 25);
}

// Writing x at the last cell scrolls at once, which carries x up to row 24; y then starts the new
// bottom row.
TEST_F(ConsoleTest, WrapOnRow25ScrollsToo) {
  MoveCursor(console, 80, 25);
  WriteStdout(console, "xy");
  EXPECT_EQ(console.screen.at(80, 24).character, 'x');
  EXPECT_EQ(RowText(25), "y");
  ExpectCursor(2, 25);
}

TEST_F(ConsoleTest, MoveCursorIgnoresOffScreenPositions) {
  MoveCursor(console, 10, 5);
  // One bad coordinate cancels the whole move; the valid one is not applied and nothing is
  // clamped.
  for (auto [column, row] : {std::pair{0, 5}, {81, 5}, {10, 0}, {10, 26}}) {
    MoveCursor(console, column, row);
    ExpectCursor(10, 5);
  }
  MoveCursor(console, 80, 25);
  ExpectCursor(80, 25);
}

TEST_F(ConsoleTest, ClearScreenFillsStartAttrAndHomesTheCursor) {
  console.StartAttr = 0x1F;
  WriteStdout(console, "junk\r\nmore");
  ClearScreen(console);
  for (const Cell& cell : console.screen.cells) EXPECT_EQ(cell, (Cell{' ', 0x1F}));
  ExpectCursor(1, 1);
}

TEST_F(ConsoleTest, ClearToLineEndKeepsTheCursor) {
  console.StartAttr = 0x02;
  // Eighty characters fill row 1 and wrap the cursor to row 2, so it has to be moved back.
  // Clearing from column 41 includes that column, and column 40 keeps its text and attribute.
  WriteStdout(console, std::string(80, 'x'));
  MoveCursor(console, 41, 1);
  ClearToLineEnd(console);
  EXPECT_EQ(RowText(1), std::string(40, 'x'));
  EXPECT_EQ(console.screen.at(80, 1), (Cell{' ', 0x02}));
  EXPECT_EQ(console.screen.at(40, 1).attribute, 0x07);
  ExpectCursor(41, 1);
}

TEST_F(ConsoleTest, AFileOrPipeReceivesExactlyTheBytesWritten) {
  std::string bytes = "Runtime\r\n\a\b\x01 end\n";
  WriteStdout(console, bytes);
  EXPECT_EQ(terminal.written, bytes);
}

TEST_F(ConsoleTest, ATerminalReceivesNoRawBytes) {
  terminal.is_terminal = true;
  WriteStdout(console, "abc\r\n");
  EXPECT_EQ(terminal.written, "");
  EXPECT_EQ(RowText(1), "abc");
}

TEST_F(ConsoleTest, UpdateTerminalPaintsAtMostEvery25Ms) {
  terminal.is_terminal = true;
  // Every cursor position gets the same "@" code, so a cursor move is visible in the output as one
  // character.
  terminal.codes.move.assign(kScreenColumns * kScreenRows, "@");
  WriteStdout(console, "a");
  UpdateTerminal(console);
  EXPECT_NE(terminal.written.find('a'), std::string::npos);
  terminal.written.clear();
  WriteStdout(console, "b");
  // One millisecond short of the interval nothing is painted, and b stays pending until the next
  // call that is late enough.
  clock.monotonic_ms += kTerminalUpdateMs - 1;
  UpdateTerminal(console);
  EXPECT_EQ(terminal.written, "");
  clock.monotonic_ms += 1;
  UpdateTerminal(console);
  EXPECT_EQ(terminal.written, "b");  // the cell; the cursor is already after it
  terminal.written.clear();
  WriteStdout(console, "c\r");
  // No time has passed since the last paint, so this shows that a flush does not wait for the
  // interval.
  FlushConsole(console);
  EXPECT_EQ(terminal.written, "c@");  // then the cursor to column 1
}

TEST_F(ConsoleTest, DelayMsShowsTheScreenThenSleeps) {
  DelayMs(console, 1000);
  EXPECT_EQ(clock.sleeps, std::vector<int>{1000});
  EXPECT_EQ(terminal.flushes, 1);
}

TEST_F(ConsoleTest, ExtendedKeysComeAsZeroThenTheScanCode) {
  // The middle sequence is F10, which takes two reads: 0, then 0x44.
  keyboard.Type("a\x1b[21~b");
  EXPECT_TRUE(LocalKeyWaiting(console));
  EXPECT_EQ(ReadLocalKey(console), 'a');
  EXPECT_EQ(ReadLocalKey(console), 0);
  EXPECT_EQ(ReadLocalKey(console), 0x44);
  EXPECT_EQ(ReadLocalKey(console), 'b');
  EXPECT_FALSE(LocalKeyWaiting(console));
}

TEST_F(ConsoleTest, LoneEscapeIsAKeyAfterAShortWait) {
  keyboard.Type("\x1b");
  EXPECT_FALSE(LocalKeyWaiting(console));
  // Asking whether a key waits also checks the clock, so the escape becomes a key exactly when the
  // wait is over, without new input.
  clock.monotonic_ms += kKeySequenceWaitMs - 1;
  EXPECT_FALSE(LocalKeyWaiting(console));
  clock.monotonic_ms += 1;
  EXPECT_TRUE(LocalKeyWaiting(console));
  EXPECT_EQ(ReadLocalKey(console), 27);
}

TEST_F(ConsoleTest, ReadLocalKeyDecidesALoneEscapeWhenNothingFollows) {
  keyboard.Type("\x1b");
  EXPECT_EQ(ReadLocalKey(console), 27);  // the fake keyboard has nothing more
}

TEST_F(ConsoleTest, NoKeyboardGivesZeroInsteadOfWaitingForEver) {
  EXPECT_FALSE(LocalKeyWaiting(console));
  EXPECT_EQ(ReadLocalKey(console), 0);
}

TEST_F(ConsoleTest, CtrlCDropsTheWaitingKeysShowsCaretCAndEndsWith255) {
  WriteStdout(console, "text");
  // The literal is split because a hex escape would otherwise take c and d as further digits.
  keyboard.Type(
      "ab\x03"
      "cd");
  // The break already counts as a waiting key, but it takes effect in ReadLocalKey, which throws.
  // Thus a caller that polls first still reaches the read that ends the program.
  EXPECT_TRUE(LocalKeyWaiting(console));
  try {
    ReadLocalKey(console);
    FAIL() << "no program end";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, ExitCode::kCtrlBreak);
  }
  EXPECT_EQ(terminal.written, "text^C\r\n");
  EXPECT_TRUE(keyboard.typed.empty());
  EXPECT_FALSE(LocalKeyWaiting(console));
}

TEST_F(ConsoleTest, ScanCodeReadBeforeACtrlCStillComes) {
  // F1 gives 0 and 0x3B. A break that arrives between the two reads must not separate them, so it
  // waits for the read after the scan code.
  keyboard.Type("\x1bOP");
  EXPECT_EQ(ReadLocalKey(console), 0);
  keyboard.Type("\x03");
  EXPECT_EQ(ReadLocalKey(console), 0x3B);
  EXPECT_THROW(ReadLocalKey(console), ProgramEnd);
}

}  // namespace

namespace {

TEST(ConsoleEnd, WhatIsStillUnpaintedIsPaintedWhenTheConsoleGoes) {
  FakeTerminal terminal;
  terminal.is_terminal = true;
  terminal.codes.move.assign(kScreenColumns * kScreenRows, "@");
  FakeKeyboard keyboard;
  FakeClock clock;
  {
    Console console{terminal, keyboard, clock};
    WriteStdout(console, "a");
    UpdateTerminal(console);
    WriteStdout(console, "z");
    UpdateTerminal(console);  // too soon after the last paint
    EXPECT_EQ(terminal.written.find('z'), std::string::npos);
  }
  EXPECT_NE(terminal.written.find('z'), std::string::npos);
}

}  // namespace
