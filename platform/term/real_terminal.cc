#include "platform/term/real_terminal.h"

#include <errno.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/term/terminal_restore.h"
#include "platform/term/terminfo.h"

namespace {

// Bytes held back before they are written without waiting for a flush.
constexpr size_t kHoldLimit = 1 << 16;

// The terminal's height as it was at the start; 25 when it cannot tell.
int RowsOf(int fd) {
  struct winsize size {};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0) return 25;
  return size.ws_row;
}

}  // namespace

RealTerminal::RealTerminal(int fd, const std::string& term) : fd_(fd) {
  if (isatty(fd) != 1) return;
  TerminfoEntry entry = ReadTerminfo(term, RowsOf(fd));
  if (!entry.addressable) return;  // shown as a plain stream of bytes
  codes_ = std::move(entry.codes);
  is_terminal_ = true;
  RememberTerminalReset(fd, codes_.reset + codes_.show_cursor);
}

RealTerminal::~RealTerminal() { WriteHeld(); }

void RealTerminal::Write(std::string_view bytes) {
  if (broken_) return;
  held_.append(bytes);
  if (held_.size() >= kHoldLimit) Flush();
}

void RealTerminal::Flush() { WriteHeld(); }

// Not virtual, so that the destructor writes what is held without a virtual call.
void RealTerminal::WriteHeld() {
  size_t done = 0;
  while (!broken_ && done < held_.size()) {
    ssize_t n = write(fd_, held_.data() + done, held_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      broken_ = true;  // a closed terminal or pipe: the run goes on without its screen
      break;
    }
    done += static_cast<size_t>(n);
  }
  held_.clear();
}
