// Calendar arithmetic for the file-list records: days counted from 1 January 1985 (day
// 0). A year below 1900 counts from 1900 (92 is 1992).
#pragma once

#include <array>
#include <cstdint>

// February holds 28; DaysBeforeMonth adds the leap day.
inline constexpr std::array<uint8_t, 12> MonthDays = {31, 28, 31, 30, 31, 30,
                                                      31, 31, 30, 31, 30, 31};

bool IsLeapYear(int16_t year);
// Days of the year before the first of the month (1 to 12).
int16_t DaysBeforeMonth(int16_t month, int16_t year);
// Days since 1 January 1985; 0 for every earlier date. Months and days are not checked.
int16_t DayNumber(int16_t month, int16_t day, int16_t year);
