// The real idle wait: sleeps in poll() on the caller's line and the local keyboard, so a
// waiting node uses no processor time and still takes a key the moment it arrives.
#pragma once

#include "platform/line/input_waiter.h"

class PollWaiter : public InputWaiter {
 public:
  // Either descriptor may be -1: nothing to watch there (local mode, no keyboard).
  PollWaiter(int line_fd, int keyboard_fd) : line_fd_(line_fd), keyboard_fd_(keyboard_fd) {}

  // The line is opened after start-up has made the waiter.
  void WatchLine(int line_fd) { line_fd_ = line_fd; }
  void WatchKeyboard(int keyboard_fd) { keyboard_fd_ = keyboard_fd; }

  // Returns when either has input (or has hung up), a signal arrives, or after max_ms.
  void WaitForInput(int max_ms) override;

 private:
  int line_fd_;
  int keyboard_fd_;
};
