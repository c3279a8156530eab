#include "screen/console.h"

namespace {

void ScrollWholeScreenUp(Screen& screen) {
  for (int row = 1; row < kScreenRows; ++row)
    for (int column = 1; column <= kScreenColumns; ++column)
      screen.at(column, row) = screen.at(column, row + 1);
  // The new bottom row takes the attribute of the cell at the cursor, as the BIOS
  // teletype scroll does.
  uint8_t attribute = screen.at(screen.cursor_column, kScreenRows).attribute;
  for (int column = 1; column <= kScreenColumns; ++column)
    screen.at(column, kScreenRows) = Cell{' ', attribute};
}

void LineFeed(Screen& screen) {
  if (screen.cursor_row == kScreenRows)
    ScrollWholeScreenUp(screen);
  else
    ++screen.cursor_row;
}

void ShowByte(Screen& screen, uint8_t byte) {
  switch (byte) {
    case '\r':
      screen.cursor_column = 1;
      return;
    case '\n':
      LineFeed(screen);
      return;
    case '\b':
      if (screen.cursor_column > 1) --screen.cursor_column;
      return;
    case 0x07:
      return;
    default:
      screen.at(screen.cursor_column, screen.cursor_row).character = byte;
      if (++screen.cursor_column > kScreenColumns) {
        screen.cursor_column = 1;
        LineFeed(screen);
      }
  }
}

}  // namespace

void WriteStdout(Console& console, std::string_view bytes) {
  for (char c : bytes) ShowByte(console.screen, static_cast<uint8_t>(c));
  if (!console.terminal.IsTerminal()) console.terminal.Write(bytes);
}

int CursorColumn(const Console& console) { return console.screen.cursor_column; }
int CursorRow(const Console& console) { return console.screen.cursor_row; }

void MoveCursor(Console& console, int column, int row) {
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  console.screen.cursor_column = column;
  console.screen.cursor_row = row;
}

void ClearScreen(Console& console) {
  for (Cell& cell : console.screen.cells) cell = Cell{' ', console.StartAttr};
  console.screen.cursor_column = 1;
  console.screen.cursor_row = 1;
}

void ClearToLineEnd(Console& console) {
  Screen& s = console.screen;
  for (int column = s.cursor_column; column <= kScreenColumns; ++column)
    s.at(column, s.cursor_row) = Cell{' ', console.StartAttr};
}

bool LocalKeyWaiting(Console& console) { return console.keyboard.ByteWaiting(0); }

uint8_t ReadLocalKey(Console& console) { return console.keyboard.ReadByte(); }

void DelayMs(Console& console, int milliseconds) { console.clock.SleepMs(milliseconds); }

void UpdateTerminal(Console&) {}
