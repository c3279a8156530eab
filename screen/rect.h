// Rectangles of the local screen: save, restore, copy, scroll, clear and frame. Columns
// and rows count from 1, both corners inclusive. Built on the direct writes, so none of
// them moves the cursor.
#pragma once

#include <cstdint>

#include "base/str.h"
#include "screen/console.h"

// Corner and edge characters of a frame.
struct BorderSet {
  char top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};
inline constexpr BorderSet BlankBorder{' ', ' ', ' ', ' ', ' ', ' '};

uint8_t MakeAttr(uint8_t foreground, uint8_t background);
// count copies of character; a count outside 0..80 is taken as the nearest of them.
Str<80> FillText(int count, char character);

// The rectangle's cells row after row into buffer (width x height cells), and back.
void SaveRect(const Console& console, int x1, int y1, int x2, int y2, Cell* buffer);
void RestoreRect(Console& console, int x1, int y1, int x2, int y2, const Cell* buffer);
// Copies the rectangle so its top-left cell lands on the target; overlap is safe. When
// its buffer cannot be allocated, the screen stays as it was.
void CopyRect(Console& console, int x1, int y1, int x2, int y2, int target_column, int target_row);
// Rows y1+1..y2 up one row; the characters of row y2 become spaces, its attributes stay.
void ScrollAreaUp(Console& console, int x1, int y1, int x2, int y2);
void ClearArea(Console& console, int x1, int y1, int x2, int y2, uint8_t foreground,
               uint8_t background);
void DrawBox(Console& console, int x1, int y1, int x2, int y2, uint8_t foreground,
             uint8_t background, const BorderSet& border);
void BoxAndClear(Console& console, int x1, int y1, int x2, int y2, uint8_t foreground,
                 uint8_t background, const BorderSet& border);
