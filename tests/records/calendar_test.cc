/*
 * Checks day numbers counted from 1 January 1985, the leap-year rule and the days that precede a
 * month against fixed tables. Each of the three has a case struct, a parameterized body with one
 * comparison, and a lambda that names the test from the case's own numbers. A last plain test
 * checks the MonthDays table itself.
 */
#include "records/calendar.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DayCase {
  int16_t month;
  int16_t day;
  int16_t year;
  int16_t number;
};

class DayNumberTest : public testing::TestWithParam<DayCase> {};

TEST_P(DayNumberTest, CountsDaysSinceJanuaryFirst1985) {
  const DayCase& c = GetParam();
  EXPECT_EQ(DayNumber(c.month, c.day, c.year), c.number);
}

// 29 February 1988 is three years of 365 days (1095) plus 31 + 28, so 1154. The year 92 counts as
// 1992, dates before 1985 give 0 instead of a negative number, and 18 September 2074 reaches
// 32767, the largest int16_t.
INSTANTIATE_TEST_SUITE_P(Table, DayNumberTest,
                         testing::Values(DayCase{1, 1, 1985, 0}, DayCase{12, 31, 1985, 364},
                                         DayCase{1, 1, 1986, 365}, DayCase{2, 29, 1988, 1154},
                                         DayCase{3, 1, 1988, 1155}, DayCase{4, 5, 1992, 2651},
                                         DayCase{4, 5, 92, 2651}, DayCase{3, 1, 2000, 5538},
                                         DayCase{12, 31, 1984, 0}, DayCase{6, 1, 84, 0},
                                         DayCase{1, 1, 0, 0}, DayCase{9, 18, 2074, 32767},
                                         DayCase{1, 9, 2026, 14983}),
                         [](const testing::TestParamInfo<DayCase>& info) {
                           // The year is printed as given, so the rows for 92 and 1992 get the
                           // distinct names googletest requires.
                           const DayCase& c = info.param;
                           return "Month" + std::to_string(c.month) + "Day" +
                                  std::to_string(c.day) + "Year" + std::to_string(c.year);
                         });

struct LeapCase {
  int16_t year;
  bool leap;
};

class IsLeapYearTest : public testing::TestWithParam<LeapCase> {};

TEST_P(IsLeapYearTest, FollowsTheGregorianRule) {
  EXPECT_EQ(IsLeapYear(GetParam().year), GetParam().leap);
}

// Year 0 is not leap although 400 divides it, which fits two-digit years meaning 19xx: it behaves
// as 1900.
INSTANTIATE_TEST_SUITE_P(Table, IsLeapYearTest,
                         testing::Values(LeapCase{1900, false}, LeapCase{2000, true},
                                         LeapCase{1988, true}, LeapCase{88, true},
                                         LeapCase{1985, false}, LeapCase{2100, false},
                                         LeapCase{0, false}, LeapCase{96, true}),
                         [](const testing::TestParamInfo<LeapCase>& info) {
                           return "Year" + std::to_string(info.param.year);
                         });

struct MonthCase {
  int16_t month;
  int16_t year;
  int16_t days;
};

class DaysBeforeMonthTest : public testing::TestWithParam<MonthCase> {};

TEST_P(DaysBeforeMonthTest, AddsTheLeapDayAfterFebruary) {
  EXPECT_EQ(DaysBeforeMonth(GetParam().month, GetParam().year), GetParam().days);
}

// March shows the leap day: 31 + 29 = 60 in 1988 against 31 + 28 = 59 in 1987.
INSTANTIATE_TEST_SUITE_P(Table, DaysBeforeMonthTest,
                         testing::Values(MonthCase{1, 1988, 0}, MonthCase{2, 1988, 31},
                                         MonthCase{3, 1988, 60}, MonthCase{3, 1987, 59},
                                         MonthCase{12, 1987, 334}, MonthCase{12, 1988, 335}),
                         [](const testing::TestParamInfo<MonthCase>& info) {
                           return "Month" + std::to_string(info.param.month) + "Year" +
                                  std::to_string(info.param.year);
                         });

// The table is indexed from 0, so February is entry 1, and it holds the lengths of a common year.
TEST(CalendarTest, MonthDaysHoldTwentyEightForFebruary) {
  EXPECT_EQ(MonthDays[1], 28);
  int year = 0;
  for (uint8_t days : MonthDays) year += days;
  EXPECT_EQ(year, 365);
}

}  // namespace
