/*
 * Tries the lock before waiting for it. kDosOk comes back both with the lock held and after a
 * stop, so callers must also test *taken.
 */
#include "upload/database_lock.h"

#include "door/session_end.h"

int LockDatabase(DoorIo& door, RecordFile& database, bool* taken) {
  if (int error = database.TryLock(taken)) return error;
  if (*taken) return kDosOk;
  if (!door.session.LocalMode) door.line.Flush();
  if (!door.stop.Requested()) {
    if (int error = database.LockUnlessWoken(door.stop.WakeFd(), taken)) return error;
    if (*taken) return kDosOk;
  }
  EndSession(door.session, ExitCode::kCarrierLost);
  return kDosOk;
}
