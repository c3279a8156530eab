// Idle service for the key wait: sleeps until the caller's line or the local keyboard
// has input, or at most max_ms. Abstract so tests can move a fake clock instead.
#pragma once

#include <vector>

#include "platform/clock.h"

class InputWaiter {
 public:
  virtual ~InputWaiter() = default;
  virtual void WaitForInput(int max_ms) = 0;
};

// Records each wait and moves the fake clock on by it.
class FakeInputWaiter : public InputWaiter {
 public:
  explicit FakeInputWaiter(FakeClock& clock) : clock_(clock) {}
  std::vector<int> waits;
  void WaitForInput(int max_ms) override {
    waits.push_back(max_ms);
    clock_.AdvanceMs(max_ms);
  }

 private:
  FakeClock& clock_;
};
