#include "platform/line/poll_waiter.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>

namespace {

constexpr int kCarrierPollMs = 1000;

// Bytes that a read of fd would take now; 0 when none or when fd cannot tell.
int BytesWaiting(int fd) {
  int count = 0;
  if (ioctl(fd, FIONREAD, &count) != 0) return 0;
  return count;
}

// Arms the timer to expire once, wait_ms from now; false when it cannot be.
bool Arm(int timer_fd, int wait_ms) {
  struct itimerspec once {};
  once.it_value.tv_sec = wait_ms / 1000;
  once.it_value.tv_nsec = static_cast<long>(wait_ms % 1000) * 1000000L;
  return timerfd_settime(timer_fd, 0, &once, nullptr) == 0;
}

}  // namespace

PollWaiter::~PollWaiter() {
  if (timer_fd_ >= 0) close(timer_fd_);
}

void PollWaiter::WaitForInput(int max_ms) {
  struct pollfd fds[4];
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
  if (timer_fd_ == -2) timer_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  // Arming the timer again clears an expiry of an earlier wait that poll did not see.
  int poll_ms = wait_ms;
  if (wait_ms > 0 && timer_fd_ >= 0 && Arm(timer_fd_, wait_ms)) {
    fds[count++] = {timer_fd_, POLLIN, 0};
    poll_ms = -1;
  }
  if (poll(fds, count, poll_ms) <= 0) return;  // time up, or a signal
  // A keyboard at its end (closed terminal, /dev/null, a drained pipe) is always
  // "ready" and never has a key: stop watching it, or every wait would return at once
  // and the key wait would spin.
  if (keyboard_slot >= 0 && fds[keyboard_slot].revents != 0 && BytesWaiting(keyboard_fd_) == 0) {
    keyboard_fd_ = -1;
  }
}
