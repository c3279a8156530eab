// Fixed-width clock texts for the operator: 04-05-92 and 09:05:03.
#pragma once

#include <string>

#include "base/str.h"
#include "platform/process/clock.h"

// Decimal, with "0" in front of a single digit: 5 gives "05", 1992 "1992".
std::string TwoDigits(int value);

Str<8> DateText(Clock& clock);
Str<8> TimeText(Clock& clock);
