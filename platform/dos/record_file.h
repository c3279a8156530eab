#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/dos/dos.h"

// A file of fixed-size records, opened (never created) for reading and writing.
//
// On a file system that other machines may share (FileSystem::Local says no) every
// write made under a lock is flushed before the lock is released, so the next holder on
// any machine reads it; on a local one the kernel shows it to every process at once.
class RecordFile {
 public:
  RecordFile(Dos& dos, int record_size);
  ~RecordFile();
  [[nodiscard]] int Open(std::string_view dos_path);
  [[nodiscard]] int Seek(int64_t record);
  // Reads the record at the position and moves on; kDosReadPastEnd past the last whole
  // record.
  [[nodiscard]] int Read(uint8_t* record);
  // The same without the copy: *record points into the file's read-ahead block and
  // stays valid until the next call on this file.
  [[nodiscard]] int ReadView(const uint8_t** record);
  // As ReadView, for the record at the position and the ones after it that the same read
  // of the file brought in (*count of them, one after another from *first); the position
  // moves past them all. A scan of a large file so costs a call per block, not per record.
  [[nodiscard]] int ReadRecords(const uint8_t** first, int64_t* count);
  // Reads record number `record` from the file as it is now, not from what was read
  // ahead before, and moves on past it; records read after it come fresh too.
  [[nodiscard]] int ReadNow(int64_t record, uint8_t* bytes);
  // Writes the record at the position and moves on (one write of the whole record).
  [[nodiscard]] int Write(const uint8_t* record);
  // Writes only the size bytes at offset within record number `record`, so a write
  // leaves every other field as whoever wrote it last left it.
  [[nodiscard]] int WriteBytes(int64_t record, int offset, const uint8_t* data, int size);
  // Writes the record after the last whole record as the file is at this moment (its
  // size asked under the lock), even when another process appended since; several nodes
  // may append at once (each append holds a lock of the file). A partial record at the
  // end is overwritten, and a write that fails for a full disk is cut back, so the file
  // holds whole records. The position moves past it.
  [[nodiscard]] int Append(const uint8_t* record);
  // Holds the file's exclusive lock until Unlock or Close (other processes that lock it
  // wait), so several operations are one step to them; an Append meanwhile does not lock
  // again.
  [[nodiscard]] int Lock();
  // Lock, only when no other process holds the lock; *taken tells whether it was taken.
  [[nodiscard]] int TryLock(bool* taken);
  // Lock, unless wake_fd is or becomes readable before the lock is had (*taken false).
  [[nodiscard]] int LockUnlessWoken(int wake_fd, bool* taken);
  [[nodiscard]] int Unlock();
  // Holds the exclusive lock of one record's bytes only: another process locking the
  // same record (or the whole file) waits, one locking another record does not.
  [[nodiscard]] int LockRecord(int64_t record);
  [[nodiscard]] int UnlockRecord(int64_t record);
  // Waits until what was written through the file has reached the disk (fdatasync), on
  // any file system: for a write that must land before the next one does.
  [[nodiscard]] int Sync();
  [[nodiscard]] int64_t SizeInRecords(int* error);
  // The whole records as the file system holds them now, under the held lock: asked of
  // it once a lock (as an Append's size is, and the next Append goes there), then known
  // from this run's own appends.
  [[nodiscard]] int64_t RecordsUnderLock(int* error);
  int64_t Position() const;  // the record the next Read or Write is of
  bool AtEnd();
  [[nodiscard]] int Close();

 private:
  [[nodiscard]] int FlushWrites();
  struct State;
  Dos& dos_;
  int record_size_;
  std::unique_ptr<State> state_;
};
