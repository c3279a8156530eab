/*
 * Checks that a clock's date comes out as MM-DD-YY and its time as HH:MM:SS, both read from a
 * FakeClock the test has set.
 */
#include "door/clock_text.h"

#include <gtest/gtest.h>

#include "tests/fakes/fake_clock.h"

namespace {

struct DateCase {
  DosDate date;
  const char* text;
};

TEST(DateText, MonthDayTwoDigitYear) {
  const DateCase cases[] = {
      {{1992, 4, 5, 0}, "04-05-92"},   {{2000, 1, 1, 6}, "01-01-00"},
      {{1999, 12, 31, 5}, "12-31-99"}, {{2007, 10, 9, 2}, "10-09-07"},
      {{1980, 1, 1, 2}, "01-01-80"},   {{2099, 12, 31, 4}, "12-31-99"},
  };
  for (const DateCase& c : cases) {
    FakeClock clock;
    clock.date = c.date;
    EXPECT_EQ(DateText(clock), c.text) << c.text;
  }
}

struct TimeCase {
  DosTime time;
  const char* text;
};

TEST(TimeText, HourMinuteSecondWithLeadingZeros) {
  // Milliseconds are cut off, not rounded: 23:59:59.999 still reads 23:59:59.
  const TimeCase cases[] = {
      {{0, 0, 0, 0}, "00:00:00"},   {{23, 59, 59, 999}, "23:59:59"}, {{9, 5, 3, 500}, "09:05:03"},
      {{21, 7, 33, 0}, "21:07:33"}, {{12, 30, 0, 0}, "12:30:00"},
  };
  for (const TimeCase& c : cases) {
    FakeClock clock;
    clock.time = c.time;
    EXPECT_EQ(TimeText(clock), c.text) << c.text;
  }
}

TEST(TimeText, ReadsTheClockAfreshOnEveryCall) {
  FakeClock clock;
  clock.Set(23, 59, 59);
  EXPECT_EQ(TimeText(clock), "23:59:59");
  // One second past 23:59:59 is midnight; a text kept from the first call would still read
  // 23:59:59.
  clock.AdvanceMs(1000);
  EXPECT_EQ(TimeText(clock), "00:00:00");
}

}  // namespace
