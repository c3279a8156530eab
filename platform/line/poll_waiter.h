// The real idle wait: sleeps in poll() on the caller's line, the local keyboard and the
// stop request's wake descriptor, so a waiting node uses no processor time and still
// takes a key (or ends) the moment it should. Its time-out is a timer of its own: poll's
// own may end a thousandth of the wait late (5 ms of 5 s), and the wait is to end on the
// clock's mark.
#pragma once

#include "platform/line/input_waiter.h"

class PollWaiter : public InputWaiter {
 public:
  // Any descriptor may be -1: nothing to watch there (local mode, no keyboard).
  PollWaiter(int line_fd, int keyboard_fd, int wake_fd = -1)
      : line_fd_(line_fd), keyboard_fd_(keyboard_fd), wake_fd_(wake_fd) {}
  ~PollWaiter() override;
  PollWaiter(const PollWaiter&) = delete;
  PollWaiter& operator=(const PollWaiter&) = delete;

  // The line is opened after start-up has made the waiter. A line whose carrier is read
  // from the modem's status (a serial port) wakes nobody when it drops: the wait then
  // wakes once a second to look. Other lines wake the wait when they hang up.
  void WatchLine(int line_fd, bool polls_carrier = false) {
    line_fd_ = line_fd;
    polls_carrier_ = polls_carrier;
  }
  void WatchKeyboard(int keyboard_fd) { keyboard_fd_ = keyboard_fd; }

  // Returns when the line or the keyboard has input (or has hung up), a stop is
  // requested, a signal arrives, or after max_ms (at most a second on a line whose
  // carrier is polled).
  void WaitForInput(int max_ms) override;

 private:
  int line_fd_;
  int keyboard_fd_;
  int wake_fd_;
  bool polls_carrier_ = false;
  int timer_fd_ = -2;  // made at the first wait; -1: none could be made
};
