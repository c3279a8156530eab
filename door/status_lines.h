// The operator's two status lines in rows 24 and 25.
#pragma once

#include <cstdint>

#include "door/session.h"
#include "platform/process/clock.h"
#include "screen/console.h"

// 10 switches the lines off.
void SelectStatusPage(DoorSession& session, Console& console, Clock& clock, uint8_t page);
void DrawStatusLines(DoorSession& session, Console& console, Clock& clock);
// Blanks rows 24 and 25 and switches the lines off when they are on, so text written at
// the end of the run (the closing banner, a report) scrolls over no grey bar; the page
// stays selected.
void PutAwayStatusLines(DoorSession& session, Console& console);
