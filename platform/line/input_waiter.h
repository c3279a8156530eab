// Idle service for the key wait: sleeps until the caller's line or the local keyboard
// has input, or at most max_ms. Abstract so tests can move a fake clock instead.
#pragma once

#include <vector>

#include "platform/process/clock.h"

class InputWaiter {
 public:
  virtual ~InputWaiter() = default;
  virtual void WaitForInput(int max_ms) = 0;
};
