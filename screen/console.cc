#include "screen/console.h"

#include <algorithm>
#include <string>

#include "base/ascii.h"
#include "platform/process/program_end.h"

namespace {

// Bytes taken from the keyboard in one go, so a keyboard that never runs dry cannot
// hold the program.
constexpr int kMaxKeyBytesAtOnce = 256;

void ScrollWholeScreenUp(Screen& screen) {
  // One block move: every line the caller is sent scrolls the screen once.
  std::copy(screen.cells.begin() + kScreenColumns, screen.cells.end(), screen.cells.begin());
  // The new bottom row takes the attribute of the cell at the cursor, as the BIOS
  // teletype scroll does.
  uint8_t attribute = screen.at(screen.cursor_column, kScreenRows).attribute;
  std::fill(screen.cells.end() - kScreenColumns, screen.cells.end(), Cell{' ', attribute});
}

void LineFeed(Screen& screen) {
  if (screen.cursor_row == kScreenRows)
    ScrollWholeScreenUp(screen);
  else
    ++screen.cursor_row;
}

bool MovesTheCursorOnly(uint8_t byte) {
  return byte == '\r' || byte == '\n' || byte == '\b' || byte == kBell;
}

// The characters from bytes[at] on that show as themselves, up to the end of the
// cursor's row, in one pass; returns where they end.
size_t ShowCharacters(Screen& screen, std::string_view bytes, size_t at) {
  Cell* row = &screen.at(1, screen.cursor_row);
  int column = screen.cursor_column;
  while (at < bytes.size() && column <= kScreenColumns &&
         !MovesTheCursorOnly(static_cast<uint8_t>(bytes[at])))
    row[column++ - 1].character = static_cast<uint8_t>(bytes[at++]);
  if (column > kScreenColumns) {
    screen.cursor_column = 1;
    LineFeed(screen);
  } else {
    screen.cursor_column = column;
  }
  return at;
}

// CR, LF, BS and BEL: the cursor moves, or nothing happens; nothing is shown.
void MoveForControl(Screen& screen, uint8_t byte) {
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
    default:
      return;
  }
}

void PaintChanges(Console& console) {
  if (console.terminal.IsTerminal()) {
    std::string out;
    RenderScreen(console.renderer, console.screen, console.terminal.Codes(), out);
    if (!out.empty()) console.terminal.Write(out);
  }
  console.terminal.Flush();
}

void Paint(Console& console) {
  PaintChanges(console);
  console.painted = true;
  console.last_paint_ms = console.clock.MonotonicMs();
}

void TakeTypedBytes(Console& console) {
  if (!console.keys_ready) {
    console.keys = MakeKeyDecoder(console.keyboard);
    console.keys_ready = true;
  }
  std::string bytes;
  while (bytes.size() < kMaxKeyBytesAtOnce && console.keyboard.ByteWaiting(0))
    bytes += static_cast<char>(console.keyboard.ReadByte());
  int64_t now = console.clock.MonotonicMs();
  FeedKeyBytes(console.keys, bytes, now);
  ExpireKeyBytes(console.keys, now, false);
}

[[noreturn]] void CtrlBreak(Console& console) {
  console.keys.keys.clear();
  console.keys.pending.clear();
  console.keys.ctrl_break = false;
  for (int i = 0; i < kMaxKeyBytesAtOnce && console.keyboard.ByteWaiting(0); ++i)
    console.keyboard.ReadByte();
  WriteStdout(console, "^C\r\n");
  FlushConsole(console);
  EndProgram(ExitCode::kCtrlBreak);
}

}  // namespace

Console::~Console() { PaintChanges(*this); }

void WriteStdout(Console& console, std::string_view bytes) {
  for (size_t at = 0; at < bytes.size();) {
    const uint8_t byte = static_cast<uint8_t>(bytes[at]);
    if (MovesTheCursorOnly(byte)) {
      MoveForControl(console.screen, byte);
      ++at;
    } else {
      at = ShowCharacters(console.screen, bytes, at);
    }
  }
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

bool LocalKeyWaiting(Console& console) {
  TakeTypedBytes(console);
  return console.keys.ctrl_break || !console.keys.keys.empty();
}

int LocalKeyDueInMs(Console& console) {
  if (console.keys.pending.empty()) return -1;
  return KeyBytesDueInMs(console.keys, console.clock.MonotonicMs());
}

uint8_t ReadLocalKey(Console& console) {
  for (;;) {
    TakeTypedBytes(console);
    // The scan code of an extended key already read comes before the break.
    if (console.keys.ctrl_break && !console.scan_code_next) CtrlBreak(console);
    if (!console.keys.keys.empty()) {
      uint8_t key = console.keys.keys.front();
      console.keys.keys.pop_front();
      console.scan_code_next = key == 0 && !console.scan_code_next;
      return key;
    }
    FlushConsole(console);  // the operator sees the screen while the program waits
    if (!console.keys.pending.empty()) {
      if (!console.keyboard.ByteWaiting(kKeySequenceWaitMs))
        ExpireKeyBytes(console.keys, console.clock.MonotonicMs(), true);
      continue;
    }
    if (!console.keyboard.ByteWaiting(-1)) {
      console.scan_code_next = false;
      return 0;
    }
  }
}

void DelayMs(Console& console, int milliseconds) {
  FlushConsole(console);
  console.clock.SleepMs(milliseconds);
}

void UpdateTerminal(Console& console) { UpdateTerminal(console, console.clock.MonotonicMs()); }

void UpdateTerminal(Console& console, int64_t now_ms) {
  if (console.painted && now_ms - console.last_paint_ms < kTerminalUpdateMs) return;
  PaintChanges(console);
  console.painted = true;
  console.last_paint_ms = now_ms;
}

void FlushConsole(Console& console) { Paint(console); }
