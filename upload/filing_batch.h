// The filing run's hold of the database's lock: across a short batch of files, so the
// lock and the read of the change reports are made once a batch rather than once a file,
// and another node waits at most a batch for its turn.
#pragma once

#include <cstdint>
#include <optional>

#include "door/door.h"
#include "platform/dos/dos.h"

// A batch ends after this many files, or after the file under way once this many
// milliseconds have passed since it began (the door's monotonic clock).
inline constexpr int kFilingBatchFiles = 64;
inline constexpr int64_t kFilingBatchMs = 5;

// While it lives, the door ends the batch before it waits for the caller's line
// (Door::before_line_wait). Another batch may begin after one ends.
struct FilingBatch {
  FilingBatch(Door& door, RecordFile& database);
  ~FilingBatch();
  FilingBatch(const FilingBatch&) = delete;
  FilingBatch& operator=(const FilingBatch&) = delete;

  Door& door;
  RecordFile& database;
  bool held = false;  // the database's lock
  int files = 0;      // steps made under it
  int64_t since_ms = 0;
  std::optional<DosStep> step;
};

// Takes the lock unless the batch holds it, and begins the batch's DosStep: its first
// operation takes in what the nodes that held the lock before have done, as the batch's
// one read of the change reports. False when a stop request ended the wait for the lock
// (another node held it): nothing more is filed then.
[[nodiscard]] bool BeginBatch(FilingBatch& batch);
// After a file's step: the batch ends at either bound.
void FileDone(FilingBatch& batch);
// Ends the step, then lets the lock go, if the batch holds it. Any failure ends the
// program with the runtime error report.
void EndBatch(FilingBatch& batch);
