#include "upload/filing_batch.h"

#include "platform/process/program_end.h"
#include "upload/code_sites.h"
#include "upload/database_lock.h"

FilingBatch::FilingBatch(Door& door, RecordFile& database) : door(door), database(database) {
  door.before_line_wait = [this] { EndBatch(*this); };
}

// A run that ends on an error leaves the lock to the database's close.
FilingBatch::~FilingBatch() { door.before_line_wait = nullptr; }

bool BeginBatch(FilingBatch& batch) {
  if (batch.held) return true;
  bool taken = false;
  CheckIo(LockDatabase(batch.door, batch.database, &taken), kSiteDatabaseLock);
  if (!taken) return false;
  batch.held = true;
  batch.files = 0;
  batch.since_ms = batch.door.clock.MonotonicMs();
  batch.step.emplace(batch.door.dos);
  return true;
}

void FileDone(FilingBatch& batch) {
  if (!batch.held) return;
  if (++batch.files >= kFilingBatchFiles ||
      batch.door.clock.MonotonicMs() - batch.since_ms >= kFilingBatchMs) {
    EndBatch(batch);
  }
}

void EndBatch(FilingBatch& batch) {
  if (!batch.held) return;
  batch.step.reset();
  batch.held = false;
  CheckIo(batch.database.Unlock(), kSiteDatabaseUnlock);
}
