// RecordFile: a file of fixed-size records, opened read/write and never created.
#include "platform/dos/record_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Reading goes ahead in blocks of about this size, so a pass over a large database
// costs one system call per block rather than two per record.
constexpr size_t kReadAheadBytes = 64 * 1024;

}  // namespace

struct RecordFile::State {
  int handle = -1;
  int64_t position = 0;  // in records
  // Whole records read ahead, from record ahead_first on. Dropped by every write, so
  // a record read after a write (or after the long wait before one) is read afresh.
  std::vector<uint8_t> ahead;
  int64_t ahead_first = 0;
  int64_t ahead_count = 0;
  bool locked = false;         // by Lock, until Unlock or Close
  int64_t locked_record = -1;  // by LockRecord, until UnlockRecord or Close
  bool local = false;          // on a file system known to be local (FileSystem::Local)
  bool unflushed = false;      // written since the last flush
  // The file's end in bytes (at a record boundary) as asked under the held lock or as the
  // last Append under it left it; -1 when not known. No other node appends while the lock
  // is held, so the appends after that need not ask the file system. Any other write past
  // it, lock or unlock forgets it.
  int64_t known_end = -1;

  bool Holds(int64_t record) const {
    return record >= ahead_first && record < ahead_first + ahead_count;
  }
  void DropAhead() { ahead_count = 0; }
};

RecordFile::RecordFile(Dos& dos, int record_size)
    : dos_(dos), record_size_(record_size), state_(std::make_unique<State>()) {}

// A failure of this close has nobody to go to: a caller that needs it closes first.
RecordFile::~RecordFile() {
  if (state_->handle >= 0) static_cast<void>(Close());
}

int RecordFile::Open(std::string_view dos_path) {
  if (state_->handle >= 0) {
    if (int error = Close()) return error;
  }
  int handle;
  if (int error = DosOpen(dos_, dos_path, FsOpen::kReadWrite, &handle)) return error;
  state_->handle = handle;
  state_->position = 0;
  state_->DropAhead();
  state_->locked = false;
  state_->locked_record = -1;
  state_->unflushed = false;
  state_->known_end = -1;
  // A file system that cannot say is taken for one that others may share.
  bool local = false;
  state_->local = dos_.fs().Local(handle, &local) == kDosOk && local;
  return kDosOk;
}

// Before a lock of the file is released: what was written under it reaches the file
// system, where another machine's node reads it once it holds the lock.
int RecordFile::FlushWrites() {
  if (!state_->unflushed) return kDosOk;
  state_->unflushed = false;
  return state_->local ? kDosOk : DosReadError(dos_.fs().Flush(state_->handle));
}

int RecordFile::Seek(int64_t record) {
  if (state_->handle < 0) return kDosFileNotOpen;
  if (record < 0) return kDosReadPastEnd;
  state_->position = record;
  return kDosOk;
}

int RecordFile::ReadView(const uint8_t** record) {
  State& s = *state_;
  if (s.handle < 0) return kDosFileNotOpen;
  const size_t size = static_cast<size_t>(record_size_);
  if (!s.Holds(s.position)) {
    s.ahead.resize(std::max<size_t>(1, kReadAheadBytes / size) * size);
    s.DropAhead();
    size_t done;
    uint64_t offset = static_cast<uint64_t>(s.position) * size;
    if (int error = dos_.fs().ReadAt(s.handle, offset, s.ahead.data(), s.ahead.size(), &done)) {
      return DosReadError(error);
    }
    s.ahead_first = s.position;
    s.ahead_count = static_cast<int64_t>(done / size);  // whole records only
    if (s.ahead_count == 0) return kDosReadPastEnd;
  }
  *record = s.ahead.data() + static_cast<size_t>(s.position - s.ahead_first) * size;
  ++s.position;
  return kDosOk;
}

int RecordFile::ReadRecords(const uint8_t** first, int64_t* count) {
  if (int error = ReadView(first)) return error;
  State& s = *state_;
  *count = 1 + (s.ahead_first + s.ahead_count - s.position);
  s.position = s.ahead_first + s.ahead_count;
  return kDosOk;
}

int RecordFile::Read(uint8_t* record) {
  const uint8_t* view = nullptr;
  if (int error = ReadView(&view)) return error;
  std::memcpy(record, view, static_cast<size_t>(record_size_));
  return kDosOk;
}

// The block read ahead from the record comes from the file system itself, past what
// this machine cached of the file.
int RecordFile::ReadNow(int64_t record, uint8_t* bytes) {
  if (int error = Seek(record)) return error;
  State& s = *state_;
  const size_t size = static_cast<size_t>(record_size_);
  s.ahead.resize(std::max<size_t>(1, kReadAheadBytes / size) * size);
  s.DropAhead();
  size_t done;
  uint64_t offset = static_cast<uint64_t>(s.position) * size;
  if (int error = dos_.fs().ReadFresh(s.handle, offset, s.ahead.data(), s.ahead.size(), &done)) {
    return DosReadError(error);
  }
  s.ahead_first = s.position;
  s.ahead_count = static_cast<int64_t>(done / size);
  return Read(bytes);
}

int RecordFile::Write(const uint8_t* record) {
  if (state_->handle < 0) return kDosFileNotOpen;
  state_->DropAhead();
  uint64_t offset = static_cast<uint64_t>(state_->position) * record_size_;
  state_->unflushed = true;
  // A record written over one within the known end leaves the end where it was.
  if (state_->known_end < 0 || offset + record_size_ > static_cast<uint64_t>(state_->known_end)) {
    state_->known_end = -1;
  }
  if (int error = dos_.fs().WriteAt(state_->handle, offset, record, record_size_)) {
    state_->known_end = -1;
    return DosWriteError(error);
  }
  ++state_->position;
  return kDosOk;
}

int RecordFile::WriteBytes(int64_t record, int offset, const uint8_t* data, int size) {
  if (state_->handle < 0) return kDosFileNotOpen;
  if (record < 0 || offset < 0 || size < 0 || offset + size > record_size_) return kDosAccessDenied;
  state_->DropAhead();
  uint64_t at = static_cast<uint64_t>(record) * record_size_ + static_cast<uint64_t>(offset);
  state_->unflushed = true;
  state_->known_end = -1;
  return DosWriteError(dos_.fs().WriteAt(state_->handle, at, data, static_cast<size_t>(size)));
}

// Under an exclusive lock, so two nodes appending at once take different places; the
// size is asked of the file system once the lock is held, so it counts what a node on
// another machine appended just before. Under a lock held across several appends it is
// asked at the first: each after it goes where the one before ended. A partial record at the end
// (left by a writer that failed) is overwritten from the last record boundary. A write that the
// full disk stopped is cut back to that boundary, so the file holds whole records only; after any
// other failure (a lock the kernel reports lost among them) nothing more is written, as
// the bytes past the boundary may be another node's by then.
int RecordFile::Append(const uint8_t* record) {
  if (state_->handle < 0) return kDosFileNotOpen;
  state_->DropAhead();
  FileSystem& fs = dos_.fs();
  const bool held = state_->locked;
  if (!held) {
    if (int error = Lock()) return error;
  }
  uint64_t size = 0;
  int error = kDosOk;
  if (held && state_->known_end >= 0) {
    size = static_cast<uint64_t>(state_->known_end);
  } else {
    error = DosReadError(fs.StatSize(state_->handle, &size));
  }
  state_->known_end = -1;
  uint64_t boundary = size / record_size_ * record_size_;
  if (error == kDosOk) {
    state_->unflushed = true;
    error = DosWriteError(fs.WriteAt(state_->handle, boundary, record, record_size_));
    if (error == kDosDiskFull) {
      // The full disk is what is reported; a part left by a failed cut is written over
      // by the next append, which starts at the boundary.
      static_cast<void>(fs.Truncate(state_->handle, boundary));
    } else if (error == kDosOk) {
      state_->position = static_cast<int64_t>(boundary / record_size_) + 1;
      if (held) state_->known_end = static_cast<int64_t>(boundary) + record_size_;
    }
  }
  if (held) return error;
  // A failed write is not flushed: the run ends on its error anyway.
  if (error != kDosOk) state_->unflushed = false;
  int unlock_error = Unlock();
  return error != kDosOk ? error : unlock_error;
}

int RecordFile::Lock() {
  if (state_->handle < 0) return kDosFileNotOpen;
  if (state_->locked) return kDosOk;
  if (int error = dos_.fs().Lock(state_->handle)) return DosReadError(error);
  state_->locked = true;
  state_->known_end = -1;
  return kDosOk;
}

int RecordFile::LockUnlessWoken(int wake_fd, bool* taken) {
  *taken = false;
  if (state_->handle < 0) return kDosFileNotOpen;
  if (state_->locked) {
    *taken = true;
    return kDosOk;
  }
  if (int error = dos_.fs().LockUnlessWoken(state_->handle, wake_fd, taken)) {
    return DosReadError(error);
  }
  state_->locked = *taken;
  state_->known_end = -1;
  return kDosOk;
}

int RecordFile::TryLock(bool* taken) {
  *taken = false;
  if (state_->handle < 0) return kDosFileNotOpen;
  if (state_->locked) {
    *taken = true;
    return kDosOk;
  }
  if (int error = dos_.fs().TryLock(state_->handle, taken)) return DosReadError(error);
  state_->locked = *taken;
  state_->known_end = -1;
  return kDosOk;
}

int RecordFile::Unlock() {
  if (state_->handle < 0) return kDosFileNotOpen;
  if (!state_->locked) return kDosOk;
  int error = FlushWrites();
  state_->locked = false;
  state_->known_end = -1;
  const int unlock_error = DosReadError(dos_.fs().Unlock(state_->handle));
  return error != kDosOk ? error : unlock_error;
}

int RecordFile::LockRecord(int64_t record) {
  if (state_->handle < 0) return kDosFileNotOpen;
  if (record < 0) return kDosReadPastEnd;
  if (state_->locked_record == record) return kDosOk;
  state_->known_end = -1;
  if (state_->locked_record >= 0) {
    if (int error = UnlockRecord(state_->locked_record)) return error;
  }
  const uint64_t size = static_cast<uint64_t>(record_size_);
  if (int error = dos_.fs().LockRange(state_->handle, static_cast<uint64_t>(record) * size, size)) {
    return DosReadError(error);
  }
  state_->locked_record = record;
  return kDosOk;
}

int RecordFile::UnlockRecord(int64_t record) {
  if (state_->handle < 0) return kDosFileNotOpen;
  if (state_->locked_record != record) return kDosOk;
  int error = FlushWrites();
  state_->locked_record = -1;
  state_->known_end = -1;
  const uint64_t size = static_cast<uint64_t>(record_size_);
  const int unlock_error = DosReadError(
      dos_.fs().UnlockRange(state_->handle, static_cast<uint64_t>(record) * size, size));
  return error != kDosOk ? error : unlock_error;
}

int RecordFile::Sync() {
  if (state_->handle < 0) return kDosFileNotOpen;
  return DosReadError(dos_.fs().Flush(state_->handle));
}

int64_t RecordFile::SizeInRecords(int* error) {
  *error = kDosOk;
  if (state_->handle < 0) {
    *error = kDosFileNotOpen;
    return 0;
  }
  uint64_t size = 0;
  *error = DosReadError(dos_.fs().Size(state_->handle, &size));
  return static_cast<int64_t>(size / record_size_);
}

int64_t RecordFile::RecordsUnderLock(int* error) {
  *error = kDosOk;
  if (state_->handle < 0) {
    *error = kDosFileNotOpen;
    return 0;
  }
  if (!state_->locked || state_->known_end < 0) {
    uint64_t size = 0;
    if ((*error = DosReadError(dos_.fs().StatSize(state_->handle, &size))) != kDosOk) return 0;
    // An Append goes to the last record boundary.
    const uint64_t boundary = size / record_size_ * record_size_;
    if (state_->locked) state_->known_end = static_cast<int64_t>(boundary);
    return static_cast<int64_t>(boundary / record_size_);
  }
  return state_->known_end / record_size_;
}

int64_t RecordFile::Position() const { return state_->position; }

bool RecordFile::AtEnd() {
  if (state_->handle >= 0 && state_->Holds(state_->position)) return false;
  int error;
  int64_t records = SizeInRecords(&error);
  return error != kDosOk || state_->position >= records;
}

int RecordFile::Close() {
  if (state_->handle < 0) return kDosFileNotOpen;
  int error = kDosOk;
  if (state_->locked || state_->locked_record >= 0) error = FlushWrites();
  const int close_error = DosWriteError(dos_.fs().Close(state_->handle));  // drops a lock held
  state_->handle = -1;
  state_->locked = false;
  state_->locked_record = -1;
  state_->unflushed = false;
  state_->known_end = -1;
  state_->DropAhead();
  return error != kDosOk ? error : close_error;
}
