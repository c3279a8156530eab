// TextAppender: lines appended to a DOS text file by several nodes at once.
#include "platform/dos/text_appender.h"

#include <algorithm>
#include <string>

namespace {

constexpr char kEndOfFile = 0x1A;
constexpr uint64_t kEndMarkWindow = 128;
constexpr int kEndLooks = 8;

}  // namespace

struct TextAppender::State {
  int handle = -1;
  // On a file system known to be local, the handle appends (the kernel puts each write
  // at the end, so writers never interleave); on any other it writes at the offset
  // given, the size asked under the file's lock. Both write under that lock.
  bool local = true;
  std::string line;  // the line with its end, kept for the next
};

TextAppender::TextAppender(Dos& dos) : dos_(dos), state_(std::make_unique<State>()) {}

// A failure of this close has nobody to go to: a caller that needs it closes first.
TextAppender::~TextAppender() {
  if (state_->handle >= 0) static_cast<void>(Close());
}

namespace {

// Cuts the file at an end-of-file mark in its last bytes, and ends a last line left
// without its end (a writer killed within it), so the next line is not glued to it;
// under the lock, so two nodes opening at once do not both do so.
int MendEnd(FileSystem& fs, int handle, bool local) {
  int error = DosReadError(fs.Lock(handle));
  if (error != kDosOk) return error;
  uint64_t size = 0;
  error = DosReadError(fs.StatSize(handle, &size));
  bool cut = false;
  // On a local file system other nodes append without the lock, and a line that spans
  // a page shows half-written for a moment: a last line is taken for one cut off only
  // when the file's size stays put while it is looked at. A file that keeps growing
  // through every look is being written, and is left as it is.
  for (int look = 0; error == kDosOk && look < kEndLooks; ++look) {
    uint64_t start = size > kEndMarkWindow ? size - kEndMarkWindow : 0;
    std::string tail(size - start, '\0');
    size_t done = 0;
    error = DosReadError(fs.ReadAt(handle, start, tail.data(), tail.size(), &done));
    tail.resize(done);
    size_t mark = tail.find(kEndOfFile);
    if (error == kDosOk && mark != std::string::npos) {
      error = DosWriteError(fs.Truncate(handle, start + mark));
      cut = true;
    }
    size_t end = std::min(mark, tail.size());
    if (error != kDosOk || end == 0 || tail[end - 1] == '\n') break;
    if (local && !cut) {
      uint64_t now = 0;
      error = DosReadError(fs.StatSize(handle, &now));
      if (error == kDosOk && now != size) {
        size = now;
        continue;  // a writer at work: its line ends itself
      }
    }
    std::string_view close = tail[end - 1] == '\r' ? "\n" : "\r\n";
    if (error == kDosOk) {
      error = DosWriteError(local ? fs.Append(handle, close.data(), close.size())
                                  : fs.WriteAt(handle, start + end, close.data(), close.size()));
    }
    cut = true;
    break;
  }
  if (error == kDosOk && cut && !local) error = DosReadError(fs.Flush(handle));
  const int unlock_error = DosReadError(fs.Unlock(handle));
  return error != kDosOk ? error : unlock_error;
}

}  // namespace

int TextAppender::Open(std::string_view dos_path) {
  if (state_->handle >= 0) {
    if (int error = Close()) return error;
  }
  FileSystem& fs = dos_.fs();
  int handle;
  if (int error = DosOpen(dos_, dos_path, FsOpen::kAppend, &handle)) return error;
  bool local = false;
  if (fs.Local(handle, &local) != kDosOk || !local) {
    // Writes go at offsets of our choosing, which an appending handle would ignore.
    // Nothing was written through it, so its close cannot lose anything.
    local = false;
    static_cast<void>(fs.Close(handle));
    if (int error = DosOpen(dos_, dos_path, FsOpen::kReadWrite, &handle)) return error;
  }
  if (int error = MendEnd(fs, handle, local)) {
    static_cast<void>(fs.Close(handle));  // the mending's error is the one reported
    return error;
  }
  state_->handle = handle;
  state_->local = local;
  return kDosOk;
}

// Elsewhere than on a local file system, a node on another machine may have appended
// since this machine last looked: the line goes at the size asked of the file system
// under the file's lock, and is flushed before the lock goes, so the next writer on any
// machine appends after it. A line the full disk stopped is cut off again; after any
// other failure (a lock the kernel reports lost among them) nothing more is written.
int TextAppender::WriteLine(std::string_view text) {
  if (state_->handle < 0) return kDosFileNotOpen;
  std::string& line = state_->line;
  line.assign(text);
  line += "\r\n";
  FileSystem& fs = dos_.fs();
  const int handle = state_->handle;
  if (int error = fs.Lock(handle)) return DosReadError(error);
  // A node of another machine that reaches this file through a mount writes at a size it
  // asked under the lock: an append made without it could land in between and be
  // written over.
  if (state_->local) {
    const int error = DosWriteError(fs.Append(handle, line.data(), line.size()));
    const int unlock_error = DosReadError(fs.Unlock(handle));
    return error != kDosOk ? error : unlock_error;
  }
  uint64_t size = 0;
  int error = DosReadError(fs.StatSize(handle, &size));
  // Only a line the full disk stopped is cut off, at the size read for it: a size that
  // could not be read (the query itself failing for a full disk or quota) cuts nothing.
  if (error == kDosOk) {
    error = DosWriteError(fs.WriteAt(handle, size, line.data(), line.size()));
    // The full disk is what is reported; a part left by a failed cut is given its line
    // end by the next open.
    if (error == kDosDiskFull) static_cast<void>(fs.Truncate(handle, size));
  }
  if (error == kDosOk) error = DosReadError(fs.Flush(handle));
  const int unlock_error = DosReadError(fs.Unlock(handle));
  return error != kDosOk ? error : unlock_error;
}

int TextAppender::Close() {
  if (state_->handle < 0) return kDosFileNotOpen;
  const int error = DosWriteError(dos_.fs().Close(state_->handle));
  state_->handle = -1;
  return error;
}
