// Rectangles of the local screen: save, restore, copy, scroll, clear and frame. Columns
// and rows count from 1, both corners inclusive. Built on the direct writes, so none of
// them moves the cursor.
#pragma once

#include <cstdint>

#include "base/str.h"
#include "screen/console.h"

// A rectangle of the screen: left column x1, top row y1, right column x2, bottom row y2.
struct Rect {
  int x1, y1, x2, y2;
};

// Corner and edge characters of a frame.
struct BorderSet {
  char top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};
inline constexpr BorderSet BlankBorder{' ', ' ', ' ', ' ', ' ', ' '};

uint8_t MakeAttr(uint8_t foreground, uint8_t background);
// count copies of character; a count outside 0..80 is taken as the nearest of them.
Str<80> FillText(int count, char character);

// The rectangle's cells row after row into buffer (width x height cells), and back.
void SaveRect(const Console& console, const Rect& rect, Cell* buffer);
void RestoreRect(Console& console, const Rect& rect, const Cell* buffer);
// Copies the rectangle so its top-left cell lands on the target; overlap is safe. When
// its buffer cannot be allocated, the screen stays as it was.
void CopyRect(Console& console, const Rect& rect, int target_column, int target_row);
// Rows y1+1..y2 up one row; the characters of row y2 become spaces, its attributes stay.
void ScrollAreaUp(Console& console, const Rect& rect);
// Spaces in attribute (MakeAttr) over the area; an x2 past column 80 stops at 80.
void ClearArea(Console& console, Rect rect, uint8_t attribute);
void DrawBox(Console& console, const Rect& rect, uint8_t attribute, const BorderSet& border);
// The frame, then its inside cleared.
void BoxAndClear(Console& console, const Rect& rect, uint8_t attribute, const BorderSet& border);
