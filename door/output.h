// Output to the caller: through the serial port and, while Snoop is on, to the local
// screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "door/door.h"

void WriteLineToCaller(Door& door, std::string_view text);
void WriteToCaller(Door& door, std::string_view text);
// The echo of a typed character, as WriteToCaller sends it, except that a UTF-8 caller
// gets a letter beyond ASCII in UTF-8 while the local screen shows its code page 437 byte.
void EchoToCaller(Door& door, char ch, bool utf8_caller);
void WriteLocalLine(Door& door, std::string_view text);
void NewLine(Door& door);
// A text from within the poll: sent as SendText sends it (`shown` on the local screen
// while Snoop is on), without the polls around it.
void SendFromPoll(Door& door, std::string_view sent, std::string_view shown);
void EraseEcho(Door& door, char ch);
void GuardStatusRows(Door& door);
// The character loop behind the two caller writes: a poll before and after the whole
// text, none between its characters.
void SendText(Door& door, std::string_view text, bool line_end);
