// The database's lock for a step of the run.
#pragma once

#include "door/door_io.h"
#include "platform/dos/record_file.h"

// Takes the lock at once when no other node holds it; otherwise what the caller was sent
// goes to the line first, so nothing waits in the driver while this node waits its turn.
// A stop request ends the wait (and one already made prevents it): the session is ended
// with it (EndSession, which returns while the ends are held) and *taken is false.
[[nodiscard]] int LockDatabase(DoorIo& door, RecordFile& database, bool* taken);
