// TextReader: a DOS text file read whole from the start.
#include "platform/dos/text_reader.h"

#include <algorithm>

namespace {

constexpr char kEndOfFile = 0x1A;
constexpr size_t kReadChunk = 64 * 1024;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

struct TextReader::State {
  bool open = false;
  std::string text;  // the whole file up to its first end-of-file mark
  size_t position = 0;
};

TextReader::TextReader(Dos& dos) : dos_(dos), state_(std::make_unique<State>()) {}

TextReader::~TextReader() = default;

// Starts from a fresh state and fills it only after the read and the close have both succeeded, so
// a failed open leaves the reader closed and AtEnd true.
int TextReader::Open(std::string_view dos_path) {
  *state_ = State();
  FileSystem& fs = dos_.fs();
  int handle;
  if (int error = DosOpen(dos_, dos_path, FsOpen::kRead, &handle)) return error;
  std::string text;
  int error = kDosOk;
  for (;;) {
    size_t old_size = text.size();
    text.resize(old_size + kReadChunk);
    size_t done = 0;
    // The text's length so far is also the file offset of the next chunk.
    error = DosReadError(fs.ReadAt(handle, old_size, text.data() + old_size, kReadChunk, &done));
    text.resize(old_size + done);
    // A short read marks the end: a file of exactly 65,536 bytes takes a second read, which gives
    // 0.
    if (error != kDosOk || done < kReadChunk) break;
  }
  const int close_error = DosWriteError(fs.Close(handle));
  if (error == kDosOk) error = close_error;
  if (error != kDosOk) return error;
  // Without a mark, find gives npos and min keeps the whole text.
  text.resize(std::min(text.find(kEndOfFile), text.size()));
  state_->text = std::move(text);
  state_->open = true;
  return kDosOk;
}

bool TextReader::AtEnd() { return !state_->open || state_->position >= state_->text.size(); }

// At a line end this gives an empty string and does not move, so a caller must call SkipLineEnd to
// get past it.
std::string TextReader::Read(size_t max) {
  const std::string& text = state_->text;
  size_t start = state_->position;
  size_t end = start;
  while (end < text.size() && end - start < max && !IsLineEnd(text[end])) ++end;
  state_->position = end;
  return text.substr(start, end - start);
}

bool TextReader::SkipLineEnd() {
  const std::string& text = state_->text;
  size_t& position = state_->position;
  if (position >= text.size()) return false;
  if (text[position] == '\r') {
    ++position;
    // CR LF counts as one end, while CR CR LF is two.
    if (position < text.size() && text[position] == '\n') ++position;
    return true;
  }
  if (text[position] == '\n') {
    ++position;
    return true;
  }
  return false;
}

std::string TextReader::ReadLine(size_t max) {
  std::string line = Read(max);
  const std::string& text = state_->text;
  // Drops what max cut off: with max 3, "abcdef" gives "abc" and the next read starts after the
  // line end.
  while (state_->position < text.size() && !IsLineEnd(text[state_->position])) {
    ++state_->position;
  }
  SkipLineEnd();
  return line;
}

int TextReader::Close() {
  if (!state_->open) return kDosFileNotOpen;
  *state_ = State();
  return kDosOk;
}
