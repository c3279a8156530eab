// A clock that tests set by hand.
#pragma once

#include <vector>

#include "platform/process/clock.h"

// Holds a date and time that tests set; SleepMs advances the time and is recorded.
class FakeClock : public Clock {
 public:
  DosDate date{1992, 4, 5, 0};
  DosTime time{10, 15, 30, 0};
  int64_t monotonic_ms = 0;
  std::vector<int> sleeps;

  void Set(int hour, int minute, int second) { time = {hour, minute, second, 0}; }
  // Moves the time of day on, wrapping at midnight (the date is left alone).
  void AdvanceMs(int64_t milliseconds);

  DosDate Date() override { return date; }
  DosTime Time() override { return time; }
  void SleepMs(int milliseconds) override {
    sleeps.push_back(milliseconds);
    AdvanceMs(milliseconds);
  }
  int64_t MonotonicMs() override { return monotonic_ms; }
};

// A clock whose monotonic time moves on by a second at every look: a wait bounded by a
// time-out ends after a few looks, with no real time spent.
class RunningClock : public FakeClock {
 public:
  int64_t MonotonicMs() override { return monotonic_ms += 1000; }
};
