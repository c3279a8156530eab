#include "platform/line/poll_waiter.h"

#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>

namespace {

constexpr int kCarrierPollMs = 1000;

// Bytes that a read of fd would take now; 0 when none or when fd cannot tell.
int BytesWaiting(int fd) {
  int count = 0;
  if (ioctl(fd, FIONREAD, &count) != 0) return 0;
  return count;
}

}  // namespace

void PollWaiter::WaitForInput(int max_ms) {
  struct pollfd fds[3];
  nfds_t count = 0;
  int keyboard_slot = -1;
  if (line_fd_ >= 0) fds[count++] = {line_fd_, POLLIN, 0};
  if (keyboard_fd_ >= 0) {
    keyboard_slot = static_cast<int>(count);
    fds[count++] = {keyboard_fd_, POLLIN, 0};
  }
  if (wake_fd_ >= 0) fds[count++] = {wake_fd_, POLLIN, 0};
  int wait_ms = max_ms < 0 ? 0 : max_ms;
  if (polls_carrier_ && line_fd_ >= 0) wait_ms = std::min(wait_ms, kCarrierPollMs);
  if (poll(fds, count, wait_ms) <= 0) return;  // time up, or a signal
  // A keyboard at its end (closed terminal, /dev/null, a drained pipe) is always
  // "ready" and never has a key: stop watching it, or every wait would return at once
  // and the key wait would spin.
  if (keyboard_slot >= 0 && fds[keyboard_slot].revents != 0 && BytesWaiting(keyboard_fd_) == 0) {
    keyboard_fd_ = -1;
  }
}
