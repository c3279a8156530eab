// Fixed-width clock texts for the operator: 04-05-92 and 09:05:03.
#pragma once

#include "base/str.h"
#include "platform/process/clock.h"

Str<8> DateText(Clock& clock);
Str<8> TimeText(Clock& clock);
