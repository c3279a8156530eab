/*
 * Turns the clock's numeric date and time into zero-padded fields joined by separators.
 */
#include "door/clock_text.h"

std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  return text.size() == 1 ? "0" + text : text;
}

Str<8> DateText(Clock& clock) {
  DosDate date = clock.Date();
  std::string year = TwoDigits(date.year);
  // Counts on a four-digit year: 1992 loses "19" and leaves "92".
  year.erase(0, 2);  // no century
  return Str<8>(TwoDigits(date.month) + "-" + TwoDigits(date.day) + "-" + year);
}

Str<8> TimeText(Clock& clock) {
  DosTime time = clock.Time();
  return Str<8>(TwoDigits(time.hour) + ":" + TwoDigits(time.minute) + ":" + TwoDigits(time.second));
}
