// The operator's two status lines in rows 24 and 25.
#pragma once

#include <cstdint>

#include "door/door.h"

void SelectStatusPage(Door& door, uint8_t page);  // 10 switches the lines off
void DrawStatusLines(Door& door);
