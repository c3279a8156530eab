// TextTail: the last line of a text file, read backwards a block at a time.
#include "platform/dos/text_tail.h"

#include <algorithm>

namespace {

constexpr char kEndOfFile = 0x1A;
constexpr uint64_t kBlock = 4096;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

struct TextTail::State {
  int handle = -1;
  uint64_t size = 0;
  char block[kBlock];
  uint64_t block_start = 0;
  size_t block_size = 0;  // 0: nothing read yet
  int error = kDosOk;

  // The byte at position (below size); reads its block when it is not the one held.
  char At(FileSystem& fs, uint64_t position) {
    if (block_size == 0 || position < block_start || position >= block_start + block_size) {
      block_start = position / kBlock * kBlock;
      size_t done = 0;
      error = DosReadError(
          fs.ReadAt(handle, block_start, block, std::min(kBlock, size - block_start), &done));
      block_size = done;
      if (error != kDosOk || position >= block_start + done) {
        if (error == kDosOk) error = kDosReadPastEnd;  // the file shrank meanwhile
        block_size = 0;
        return kEndOfFile;
      }
    }
    return block[position - block_start];
  }
};

TextTail::TextTail(Dos& dos) : dos_(dos), state_(std::make_unique<State>()) {}

// A failure of this close has nobody to go to: a caller that needs it closes first.
TextTail::~TextTail() {
  if (state_->handle >= 0) static_cast<void>(Close());
}

int TextTail::Open(std::string_view dos_path) {
  if (state_->handle >= 0) {
    if (int error = Close()) return error;
  }
  int handle;
  if (int error = DosOpen(dos_, dos_path, FsOpen::kRead, &handle)) return error;
  uint64_t size = 0;
  if (int error = dos_.fs().Size(handle, &size)) {
    static_cast<void>(dos_.fs().Close(handle));  // read only: the size's error is reported
    return DosReadError(error);
  }
  State& s = *state_;
  s.handle = handle;
  s.size = size;
  s.block_size = 0;
  s.error = kDosOk;
  return kDosOk;
}

int TextTail::LastLine(size_t max, std::optional<std::string>* line) {
  line->reset();
  State& s = *state_;
  if (s.handle < 0) return kDosFileNotOpen;
  FileSystem& fs = dos_.fs();
  uint64_t text_end = s.size;
  for (;;) {
    if (text_end == 0) return kDosOk;
    // The line end that closes the text belongs to its last line.
    uint64_t end = text_end;
    const char closing = s.At(fs, end - 1);
    if (closing == '\n') {
      --end;
      if (end > 0 && s.At(fs, end - 1) == '\r') --end;
    } else if (closing == '\r') {
      --end;
    }
    uint64_t start = end;
    uint64_t mark = end;
    while (start > 0 && s.error == kDosOk) {
      const char c = s.At(fs, start - 1);
      if (IsLineEnd(c)) break;
      --start;
      if (c == kEndOfFile) mark = start;
    }
    if (s.error != kDosOk) return s.error;
    if (mark < end) {  // the text ends at the first mark of its last line
      text_end = mark;
      continue;
    }
    std::string text(std::min<uint64_t>(end - start, max), '\0');
    size_t done = 0;
    if (int error = fs.ReadAt(s.handle, start, text.data(), text.size(), &done)) {
      return DosReadError(error);
    }
    if (done < text.size()) return kDosReadPastEnd;  // the file shrank meanwhile
    *line = std::move(text);
    return kDosOk;
  }
}

int TextTail::Close() {
  if (state_->handle < 0) return kDosFileNotOpen;
  const int error = DosWriteError(dos_.fs().Close(state_->handle));
  state_->handle = -1;
  return error;
}
