/*
 * Moves the monotonic count and the time of day on together, the latter as hundredths of a second
 * since midnight.
 */
#include "tests/fakes/fake_clock.h"

void FakeClock::AdvanceMs(int64_t milliseconds) {
  monotonic_ms += milliseconds;
  int64_t centis = ((time.hour * 60 + time.minute) * 60 + time.second) * 100 + time.hundredths +
                   milliseconds / 10;
  // From 23:59:59.50, 1000 ms more makes 8640050, which wraps to 50, or 00:00:00.50.
  centis %= 24LL * 3600 * 100;
  time.hundredths = static_cast<int>(centis % 100);
  int64_t seconds = centis / 100;
  time.second = static_cast<int>(seconds % 60);
  time.minute = static_cast<int>(seconds / 60 % 60);
  time.hour = static_cast<int>(seconds / 3600);
}
