#include "door/output.h"

#include <string>

#include "base/ascii.h"
#include "base/str.h"
#include "door/fossil_port.h"
#include "door/poll.h"
#include "door/session_end.h"
#include "screen/console.h"
#include "screen/rect.h"

namespace {

constexpr char kBackspace = 0x08;
constexpr int kLastTextRow = 23;

// Text plus CR LF, cut at 255 as the board's strings are: a 254-character text keeps
// only the CR, a 255-character one no line end at all.
Str<255> WithLineEnd(std::string_view text) {
  Str<255> line = text;
  line += "\r\n";
  return line;
}

// What the local screen is to show is gathered and written once per text; a text that
// ends the session part-way still shows what was sent before the end.
void SendCharacters(Door& door, std::string_view text) {
  DoorSession& s = door.session;
  if (s.LocalMode) {
    WriteStdout(door.console, text);
    return;
  }
  Str<255> shown;  // texts are Str[255]: no allocation for each
  try {
    for (char ch : text) {
      FossilSend(door, static_cast<uint8_t>(ch));
      if (TalkingStopped(door)) break;
      if (s.Snoop && ch != kBell) shown += ch;
    }
  } catch (...) {
    WriteStdout(door.console, shown.view());
    throw;
  }
  WriteStdout(door.console, shown.view());
}

}  // namespace

void SendText(Door& door, std::string_view text, bool line_end) {
  if (TalkingStopped(door)) return;
  const Str<255> out = line_end ? WithLineEnd(text) : Str<255>(text);
  PollSession(door);
  if (TalkingStopped(door)) return;
  SendCharacters(door, out.view());
  PollSession(door);
}

void WriteLineToCaller(Door& door, std::string_view text) {
  SendText(door, text, true);
  if (door.session.StatusLineOn) GuardStatusRows(door);
}

void WriteToCaller(Door& door, std::string_view text) { SendText(door, text, false); }

void WriteLocalLine(Door& door, std::string_view text) {
  WriteStdout(door.console, WithLineEnd(text).view());
  if (door.session.StatusLineOn) GuardStatusRows(door);
}

void NewLine(Door& door) {
  DoorSession& s = door.session;
  if (!s.LocalMode) {
    FossilSend(door, '\r');
    FossilSend(door, '\n');
  }
  if (s.Snoop || s.LocalMode) {
    WriteStdout(door.console, "\r\n");
    if (s.StatusLineOn) GuardStatusRows(door);
  }
}

void EraseEcho(Door& door, char ch) {
  const char erase[] = {kBackspace, ch, kBackspace};
  if (!door.session.LocalMode) {
    PollSession(door);
    for (char c : erase) FossilSend(door, static_cast<uint8_t>(c));
  }
  WriteStdout(door.console, std::string_view(erase, sizeof erase));
}

void GuardStatusRows(Door& door) {
  Console& console = door.console;
  const int column = CursorColumn(console);
  if (CursorRow(console) <= kLastTextRow) return;
  ScrollAreaUp(console, 1, 1, kScreenColumns, kLastTextRow);
  MoveCursor(console, 1, kLastTextRow);
  WriteStdout(console, "\r\n");
  MoveCursor(console, column, kLastTextRow);
}
