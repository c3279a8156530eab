// The operator's two status lines in rows 24 and 25.
#pragma once

#include <cstdint>

#include "door/door.h"

void SelectStatusPage(Door& door, uint8_t page);  // 10 switches the lines off
void DrawStatusLines(Door& door);
// Blanks rows 24 and 25 and switches the lines off when they are on, so text written at
// the end of the run (the closing banner, a report) scrolls over no grey bar; the page
// stays selected.
void PutAwayStatusLines(Door& door);
