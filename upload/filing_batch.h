// The filing run's hold of the database's lock: across a short batch of files, so the
// lock and the read of the change reports are made once a batch rather than once a file,
// and another node waits at most a batch for its turn.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "door/door_io.h"
#include "door/line_wait_listener.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_step.h"
#include "platform/dos/record_file.h"
#include "upload/filing_line_wait.h"

// A batch ends after this many files, or after the file under way once this many
// milliseconds have passed since it began (the door's monotonic clock). The content index's
// commit ends each batch with four flushes to the disk (about 2 ms): at 20 ms it stays a
// small share of the run, and another node waiting for the lock still waits only that long.
inline constexpr int kFilingBatchFiles = 1024;
inline constexpr int64_t kFilingBatchMs = 20;
// Where a commit costs more (on GlusterFS 5 to 10 ms of round trips to the server that no
// batching saves, and about as much again to take the locks anew), a batch lasts this
// many times its last commit, so those stay a small share of the run; another node waits
// at most the longest bound.
inline constexpr int64_t kFilingBatchCommitTimes = 8;
inline constexpr int64_t kFilingBatchLongestMs = 100;

class FilingBatch;

// Shows that the batch held the database's lock when it was given: only Begin gives one,
// so a step that takes it cannot be called without the lock taken. The step may still let
// the lock go (End) and is then made again.
class DatabaseLockHeld {
 private:
  friend class FilingBatch;
  DatabaseLockHeld() = default;
};

// While it lives it is the batch under way of line_wait, the listener the door was built
// with: the door ends the batch before it waits for the caller's line. Another batch may
// begin after one ends.
class FilingBatch : public LineWaitListener {
 public:
  FilingBatch(DoorIo& door, Dos& dos, RecordFile& database, FilingLineWait& line_wait);
  // A run that ends on an error leaves the lock to the database's close.
  ~FilingBatch() override;
  FilingBatch(const FilingBatch&) = delete;
  FilingBatch& operator=(const FilingBatch&) = delete;

  // Takes the lock unless the batch holds it, and begins the batch's DosStep: its first
  // operation takes in what the nodes that held the lock before have done, as the
  // batch's one read of the change reports. Nothing when a stop request ended the wait
  // for the lock (another node held it): nothing more is filed then.
  [[nodiscard]] std::optional<DatabaseLockHeld> Begin();
  // After a file's step: the batch ends at either bound.
  void StepDone();
  // Ends the step, then lets the lock go, if the batch holds it. Any failure ends the
  // program with the runtime error report.
  void End();
  bool Held() const { return held_; }

  void BeforeLineWait() override { End(); }
  // Called as a batch ends, the lock still held: what the batch's steps began is finished
  // with them (the content index's commit).
  std::function<void()> before_unlock = {};

 private:
  DoorIo& door_;
  Dos& dos_;
  RecordFile& database_;
  FilingLineWait& line_wait_;
  LineWaitListener* listener_before_;  // line_wait's, given back at the end
  bool held_ = false;                  // the database's lock
  int files_ = 0;                      // steps made under it
  int64_t since_ms_ = 0;
  int64_t bound_ms_ = kFilingBatchMs;  // this batch's, from the last commit's cost
  std::optional<DosStep> step_;
};
