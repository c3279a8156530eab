// The clock service: the local date and time of day, read afresh on every call, and
// waiting. Abstract so tests can drive time; RealClock reads the system clock (so
// standard clock tools such as libfaketime drive the binary), FakeClock is set by hand.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/process/stop_request.h"

struct DosDate {
  int year;         // full year, 1980-2099 on DOS
  int month;        // 1-12
  int day;          // 1-31
  int day_of_week;  // 0 = Sunday
};

struct DosTime {
  int hour;    // 0-23
  int minute;  // 0-59
  int second;  // 0-59
  // 0-999: finer than the hundredths DOS gives, so a wait can end on a mark itself.
  int milliseconds;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DosDate Date() = 0;
  virtual DosTime Time() = 0;
  // Sleeps; never spins. A stop request ends the sleep early.
  virtual void SleepMs(int milliseconds) = 0;
  // Milliseconds on a clock that never goes back, for bounding waits.
  virtual int64_t MonotonicMs() = 0;
};

class RealClock : public Clock {
 public:
  // stop: ends sleeps early; none, they run their length.
  explicit RealClock(const StopRequest* stop = nullptr) : stop_(stop) {}
  DosDate Date() override;
  DosTime Time() override;
  void SleepMs(int milliseconds) override;
  int64_t MonotonicMs() override;

 private:
  const StopRequest* stop_;
  // The local time of the second read last: every poll reads the clock, and a second
  // converts to the same local time each time.
  int64_t converted_second_ = -1;
  DosTime converted_{};
};
