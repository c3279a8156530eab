// The door's port operations on the caller's line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door/door_io.h"

// Waits for transmitter room unless OutBuffered, then sends; a line that has no room
// then is waited for by the driver (OutBuffered). Ends the session with exit code 7 on a
// transmit time-out (the driver's wait, or 60 seconds of the door's own without room),
// with 1 when the carrier goes while the door waits (door/session_end.h). Sends nothing
// once the talking has stopped. The door's line wait listener is told before any wait
// for the line that follows an answer showing no room.
void FossilSend(DoorIo& door, uint8_t ch);
// As many of text's characters as the line has room for now, without waiting; returns
// how many it took. None once the talking has stopped. One that takes less than the
// whole text counts as an answer showing no room.
size_t FossilSendBlock(DoorIo& door, std::string_view text);
// Whether the caller's bytes have come, as the poll's look found them.
bool FossilDataReady(Line& line);
// Call only after FossilDataReady said yes; never waits.
uint8_t FossilReceive(Line& line);
bool FossilCarrier(Line& line);
bool FossilReadyToSend(DoorIo& door);
// CTS/RTS on, XON/XOFF off both ways.
void FossilSetFlowControl(Line& line);
