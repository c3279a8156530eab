#include "door/output.h"

#include <string>

#include "base/ascii.h"
#include "base/cp437.h"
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

// While Snoop is on, the local screen shows what the caller was sent, but for the bells.
void ShowSent(DoorIo& door, std::string_view sent) {
  if (!door.session.Snoop) return;
  if (sent.find(kBell) == std::string_view::npos) {
    WriteStdout(door.console, sent);
    return;
  }
  Str<255> shown;  // texts are Str[255]: no allocation for each
  for (char ch : sent)
    if (ch != kBell) shown += ch;
  WriteStdout(door.console, shown.view());
}

// The text goes to the driver in blocks of what it has room for; the character that
// finds it full goes as FossilSend sends it, waiting for room. The local screen is
// written once per text, `shown` when the whole text went (the text itself when empty);
// a text that ends the session part-way still shows what was sent before the end.
void SendCharacters(DoorIo& door, std::string_view text, std::string_view shown = {}) {
  if (shown.empty()) shown = text;
  if (door.session.LocalMode) {
    WriteStdout(door.console, shown);
    return;
  }
  size_t sent = 0;
  try {
    while (sent < text.size()) {
      sent += FossilSendBlock(door, text.substr(sent));
      if (sent == text.size() || TalkingStopped(door.session)) break;
      FossilSend(door, static_cast<uint8_t>(text[sent]));
      if (TalkingStopped(door.session)) break;
      ++sent;
    }
  } catch (...) {
    if (shown == text) ShowSent(door, text.substr(0, sent));
    throw;
  }
  ShowSent(door, sent == text.size() ? shown : shown == text ? text.substr(0, sent) : "");
}

}  // namespace

void SendText(DoorIo& door, std::string_view text, bool line_end) {
  if (TalkingStopped(door.session)) return;
  const Str<255> out = line_end ? WithLineEnd(text) : Str<255>(text);
  PollSession(door);
  if (TalkingStopped(door.session)) return;
  SendCharacters(door, out.view());
  PollSession(door);
}

void SendFromPoll(DoorIo& door, std::string_view sent, std::string_view shown) {
  if (TalkingStopped(door.session)) return;
  SendCharacters(door, sent, shown);
}

void WriteLineToCaller(DoorIo& door, std::string_view text) {
  SendText(door, text, true);
  if (door.session.StatusLineOn) GuardStatusRows(door.console);
}

void WriteToCaller(DoorIo& door, std::string_view text) { SendText(door, text, false); }

void EchoToCaller(DoorIo& door, char ch, bool utf8_caller) {
  const uint8_t byte = static_cast<uint8_t>(ch);
  if (!utf8_caller || byte < 0x80) {
    WriteToCaller(door, std::string_view(&ch, 1));
    return;
  }
  if (TalkingStopped(door.session)) return;
  PollSession(door);
  if (TalkingStopped(door.session)) return;
  SendCharacters(door, Cp437ToUtf8(byte), std::string_view(&ch, 1));
  PollSession(door);
}

void WriteLocalLine(DoorIo& door, std::string_view text) {
  WriteStdout(door.console, WithLineEnd(text).view());
  if (door.session.StatusLineOn) GuardStatusRows(door.console);
}

void NewLine(DoorIo& door) {
  DoorSession& s = door.session;
  if (!s.LocalMode) {
    FossilSend(door, '\r');
    FossilSend(door, '\n');
  }
  if (s.Snoop || s.LocalMode) {
    WriteStdout(door.console, "\r\n");
    if (s.StatusLineOn) GuardStatusRows(door.console);
  }
}

void EraseEcho(DoorIo& door, char ch) {
  const char erase[] = {kBackspace, ch, kBackspace};
  if (!door.session.LocalMode) {
    PollSession(door);
    for (char c : erase) FossilSend(door, static_cast<uint8_t>(c));
  }
  WriteStdout(door.console, std::string_view(erase, sizeof erase));
}

void GuardStatusRows(Console& console) {
  const int column = CursorColumn(console);
  if (CursorRow(console) <= kLastTextRow) return;
  ScrollAreaUp(console, {1, 1, kScreenColumns, kLastTextRow});
  MoveCursor(console, 1, kLastTextRow);
  WriteStdout(console, "\r\n");
  MoveCursor(console, column, kLastTextRow);
}
