// A key wait that moves a fake clock on instead of sleeping.
#pragma once

#include <vector>

#include "platform/line/input_waiter.h"
#include "tests/fakes/fake_clock.h"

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
