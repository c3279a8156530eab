// The session clock and watchdogs, run whenever the door talks to the caller.
#pragma once

#include "door/door_io.h"

// May end the session with exit code 1 (carrier), 2 (time), 3 (inactivity) or 7
// (door/session_end.h).
void PollSession(DoorIo& door);
void MinuteTick(DoorIo& door);
// How long a wait may sleep before the poll has something of its own to do: until the
// next five-second mark (every minute mark is one), to the millisecond.
int MsToNextMark(const DosTime& now);
