/*
 * Turns dates into day counts from 1 January 1985 by adding up whole years, then whole months.
 * Short years are widened by FullYear before use, so 92 and 1992 give the same result.
 */
#include "records/calendar.h"

namespace {

int FullYear(int year) { return year < 1900 ? year + 1900 : year; }

}  // namespace

bool IsLeapYear(int16_t year) {
  int y = FullYear(year);
  return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

int16_t DaysBeforeMonth(int16_t month, int16_t year) {
  int days = 0;
  for (int m = 1; m < month && m <= 12; ++m) days += MonthDays[m - 1];
  if (month > 2 && IsLeapYear(year)) ++days;
  return static_cast<int16_t>(days);
}

int16_t DayNumber(int16_t month, int16_t day, int16_t year) {
  int full_year = FullYear(year);
  if (full_year < 1985) return 0;
  int days = 0;
  for (int y = 1985; y < full_year; ++y) days += IsLeapYear(static_cast<int16_t>(y)) ? 366 : 365;
  // 1 March 1988 gives 1095 for three whole years, plus 60 for January and a leap February, plus 1
  // - 1: day 1155.
  days += DaysBeforeMonth(month, static_cast<int16_t>(full_year)) + day - 1;
  return static_cast<int16_t>(static_cast<uint16_t>(days));
}
