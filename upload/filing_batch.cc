/*
 * Begin opens a batch and StepDone counts towards its two bounds, closing it through End. All
 * three rest on held_, so a repeated Begin or End does nothing. End runs the hook, drops the
 * DosStep and only then unlocks.
 */
#include "upload/filing_batch.h"

#include <algorithm>

#include "platform/process/program_end.h"
#include "upload/code_sites.h"
#include "upload/database_lock.h"

FilingBatch::FilingBatch(DoorIo& door, Dos& dos, RecordFile& database, FilingLineWait& line_wait)
    : door_(door),
      dos_(dos),
      database_(database),
      line_wait_(line_wait),
      listener_before_(line_wait.batch_) {
  line_wait_.batch_ = this;
}

FilingBatch::~FilingBatch() { line_wait_.batch_ = listener_before_; }

std::optional<DatabaseLockHeld> FilingBatch::Begin() {
  if (held_) return DatabaseLockHeld{};
  bool taken = false;
  CheckIo(LockDatabase(door_, database_, &taken), kSiteDatabaseLock);
  if (!taken) return std::nullopt;
  held_ = true;
  files_ = 0;
  since_ms_ = door_.clock.MonotonicMs();
  step_.emplace(dos_);
  return DatabaseLockHeld{};
}

void FilingBatch::StepDone() {
  if (!held_) return;
  if (++files_ >= kFilingBatchFiles || door_.clock.MonotonicMs() - since_ms_ >= bound_ms_) {
    End();
  }
}

void FilingBatch::End() {
  if (!held_) return;
  if (before_unlock) {
    const int64_t began = door_.clock.MonotonicMs();
    before_unlock();
    const int64_t cost = door_.clock.MonotonicMs() - began;
    // The bound is for the next batch: a hook of 5 ms gives 40 ms, one of 1 ms is raised to 20,
    // one of 30 ms cut to 100.
    bound_ms_ = std::clamp(cost * kFilingBatchCommitTimes, kFilingBatchMs, kFilingBatchLongestMs);
  }
  step_.reset();
  held_ = false;
  CheckIo(database_.Unlock(), kSiteDatabaseUnlock);
}
