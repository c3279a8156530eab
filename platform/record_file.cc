// RecordFile: a file of fixed-size records, opened read/write and never created.
#include "platform/dos.h"

struct RecordFile::State {
  int handle = -1;
  int64_t position = 0;  // in records
};

RecordFile::RecordFile(Dos& dos, int record_size)
    : dos_(dos), record_size_(record_size), state_(std::make_unique<State>()) {}

RecordFile::~RecordFile() {
  if (state_->handle >= 0) Close();
}

int RecordFile::Open(std::string_view dos_path) {
  if (state_->handle >= 0) Close();
  Dos::Mapped mapped = dos_.Map(dos_path);
  if (mapped.error != kDosOk) return mapped.error;
  int handle;
  if (int error = dos_.fs().Open(mapped.host_path, FsOpen::kReadWrite, &handle)) return error;
  state_->handle = handle;
  state_->position = 0;
  return kDosOk;
}

int RecordFile::Seek(int64_t record) {
  if (state_->handle < 0) return kDosFileNotOpen;
  if (record < 0) return kDosReadPastEnd;
  state_->position = record;
  return kDosOk;
}

int RecordFile::Read(uint8_t* record) {
  if (state_->handle < 0) return kDosFileNotOpen;
  size_t done;
  uint64_t offset = static_cast<uint64_t>(state_->position) * record_size_;
  if (int error = dos_.fs().ReadAt(state_->handle, offset, record, record_size_, &done)) {
    return error;
  }
  if (done < static_cast<size_t>(record_size_)) return kDosReadPastEnd;  // whole records only
  ++state_->position;
  return kDosOk;
}

int RecordFile::Write(const uint8_t* record) {
  if (state_->handle < 0) return kDosFileNotOpen;
  uint64_t offset = static_cast<uint64_t>(state_->position) * record_size_;
  if (int error = dos_.fs().WriteAt(state_->handle, offset, record, record_size_)) return error;
  ++state_->position;
  return kDosOk;
}

// Under an exclusive lock, so two nodes appending at once take different places. A
// partial record at the end (left by a writer that failed) is overwritten from the last
// record boundary, as a write after the last whole record always did; a write that
// fails is cut back to that boundary, so the file holds whole records only.
int RecordFile::Append(const uint8_t* record) {
  if (state_->handle < 0) return kDosFileNotOpen;
  FileSystem& fs = dos_.fs();
  if (int error = fs.Lock(state_->handle)) return error;
  uint64_t size = 0;
  int error = fs.Size(state_->handle, &size);
  uint64_t boundary = size / record_size_ * record_size_;
  if (error == kDosOk) {
    error = fs.WriteAt(state_->handle, boundary, record, record_size_);
    if (error != kDosOk) {
      fs.Truncate(state_->handle, boundary);
    } else {
      state_->position = static_cast<int64_t>(boundary / record_size_) + 1;
    }
  }
  int unlock_error = fs.Unlock(state_->handle);
  return error != kDosOk ? error : unlock_error;
}

int64_t RecordFile::SizeInRecords(int* error) {
  *error = kDosOk;
  if (state_->handle < 0) {
    *error = kDosFileNotOpen;
    return 0;
  }
  uint64_t size = 0;
  *error = dos_.fs().Size(state_->handle, &size);
  return static_cast<int64_t>(size / record_size_);
}

bool RecordFile::AtEnd() {
  int error;
  int64_t records = SizeInRecords(&error);
  return error != kDosOk || state_->position >= records;
}

int RecordFile::Close() {
  if (state_->handle < 0) return kDosFileNotOpen;
  int error = dos_.fs().Close(state_->handle);
  state_->handle = -1;
  return error;
}
