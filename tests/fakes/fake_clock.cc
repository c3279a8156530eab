/*
 * Moves the monotonic count and the time of day on together.
 */
#include "tests/fakes/fake_clock.h"

void FakeClock::AdvanceMs(int64_t milliseconds) {
  monotonic_ms += milliseconds;
  int64_t ms = ((time.hour * 60 + time.minute) * 60 + time.second) * 1000LL + time.milliseconds +
               milliseconds;
  // Wraps at midnight: 23:59:59 plus 2000 ms is 86401000, which leaves 1000, or 00:00:01.
  ms %= 24LL * 3600 * 1000;
  time.milliseconds = static_cast<int>(ms % 1000);
  int64_t seconds = ms / 1000;
  time.second = static_cast<int>(seconds % 60);
  time.minute = static_cast<int>(seconds / 60 % 60);
  time.hour = static_cast<int>(seconds / 3600);
}
