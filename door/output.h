// Output to the caller: through the serial port and, while Snoop is on, to the local
// screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "door/door_io.h"

void WriteLineToCaller(DoorIo& door, std::string_view text);
void WriteToCaller(DoorIo& door, std::string_view text);
// The echo of a typed character, as WriteToCaller sends it, except that a UTF-8 caller
// gets a letter beyond ASCII in UTF-8 while the local screen shows its code page 437 byte.
void EchoToCaller(DoorIo& door, char ch, bool utf8_caller);
void WriteLocalLine(DoorIo& door, std::string_view text);
void NewLine(DoorIo& door);
// A text from within the poll: sent as SendText sends it (`shown` on the local screen
// while Snoop is on), without the polls around it.
void SendFromPoll(DoorIo& door, std::string_view sent, std::string_view shown);
void EraseEcho(DoorIo& door, char ch);
void GuardStatusRows(Console& console);
// The character loop behind the two caller writes: a poll before and after the whole
// text, none between its characters.
void SendText(DoorIo& door, std::string_view text, bool line_end);
