#include "upload/database_lock.h"

int LockDatabase(Door& door, RecordFile& database) {
  bool taken = false;
  if (int error = database.TryLock(&taken)) return error;
  if (taken) return kDosOk;
  if (!door.session.LocalMode) door.line.Flush();
  return database.Lock();
}
