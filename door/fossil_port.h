// The door's port operations: one FOSSIL request each, always on the session's port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door/door.h"

// Waits for transmitter room unless OutBuffered, then transmits. Ends the session with exit
// code 7 on a transmit time-out or after 60 seconds without room, with 1 when the carrier
// goes while it waits (door/session_end.h). Sends nothing once the talking has stopped.
// Door::before_line_wait is called before any request that follows an answer showing no
// room: the wait for room, or the driver's own wait in a transmit or status read.
void FossilSend(Door& door, uint8_t ch);
// One write-block request: as many of text's characters as the driver has room for now,
// without waiting; returns how many it took. None once the talking has stopped. One that
// takes less than the whole text counts as an answer showing no room.
size_t FossilSendBlock(Door& door, std::string_view text);
bool FossilDataReady(Door& door);
// Call only after FossilDataReady said yes, so the driver's own wait never holds the door.
uint8_t FossilReceive(Door& door);
bool FossilCarrier(Door& door);
bool FossilReadyToSend(Door& door);
// CTS/RTS on, XON/XOFF off both ways.
void FossilSetFlowControl(Door& door);
