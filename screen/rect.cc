/*
 * Moves, blanks and frames blocks of screen cells by turning each rectangle into row-long runs for
 * the direct video writes. A copy goes through a heap buffer, saved whole and then restored at the
 * target, and scrolling is such a copy one row up. Frames and clearing write text built by
 * FillText, whose limit of 80 characters also bounds each run.
 */
#include "screen/rect.h"

#include <new>
#include <string>
#include <vector>

#include "screen/video.h"

namespace {

uint8_t Byte(int value) { return static_cast<uint8_t>(value); }

}  // namespace

// The background fills the high four bits: foreground 7 on background 1 gives 0x17. A foreground
// above 15 would spill into the background bits.
uint8_t MakeAttr(uint8_t foreground, uint8_t background) {
  return static_cast<uint8_t>(foreground | (background << 4));
}

Str<80> FillText(int count, char character) {
  if (count < 0) count = 0;
  if (count > 80) count = 80;
  return Str<80>(std::string(static_cast<size_t>(count), character));
}

void SaveRect(const Console& console, const Rect& rect, Cell* buffer) {
  const int width = rect.x2 - rect.x1 + 1;
  // Without this, a negative width would turn into a huge count in the cast to uint16_t.
  if (width <= 0) return;
  for (int row = rect.y1; row <= rect.y2; ++row)
    SaveCells(console, CellAddress(Byte(rect.x1), Byte(row)), buffer + (row - rect.y1) * width,
              static_cast<uint16_t>(width));
}

void RestoreRect(Console& console, const Rect& rect, const Cell* buffer) {
  const int width = rect.x2 - rect.x1 + 1;
  if (width <= 0) return;
  for (int row = rect.y1; row <= rect.y2; ++row)
    RestoreCells(console, buffer + (row - rect.y1) * width, CellAddress(Byte(rect.x1), Byte(row)),
                 static_cast<uint16_t>(width));
}

void CopyRect(Console& console, const Rect& rect, int target_column, int target_row) {
  const int width = rect.x2 - rect.x1 + 1;
  const int height = rect.y2 - rect.y1 + 1;
  if (width <= 0 || height <= 0) return;  // an empty rectangle copies nothing
  std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<Cell> buffer;
  try {
    buffer.resize(cells);
  } catch (const std::bad_alloc&) {
    return;
  }
  // The source is read completely before the first write, so overlapping rectangles cannot corrupt
  // each other.
  SaveRect(console, rect, buffer.data());
  RestoreRect(console,
              {target_column, target_row, target_column + width - 1, target_row + height - 1},
              buffer.data());
}

void ScrollAreaUp(Console& console, const Rect& rect) {
  // For a single-row area the source has height 0, so CopyRect does nothing and the row is just
  // blanked.
  CopyRect(console, {rect.x1, rect.y1 + 1, rect.x2, rect.y2}, rect.x1, rect.y1);
  PutChars(console, Byte(rect.x1), Byte(rect.y2), FillText(rect.x2 - rect.x1 + 1, ' ').view());
}

void ClearArea(Console& console, Rect rect, uint8_t attribute) {
  if (rect.x2 > 80) rect.x2 = 80;
  Str<80> blanks = FillText(rect.x2 - rect.x1 + 1, ' ');
  for (int row = rect.y1; row <= rect.y2; ++row)
    PutText(console, Byte(rect.x1), Byte(row), attribute, blanks.view());
}

void DrawBox(Console& console, const Rect& rect, uint8_t attribute, const BorderSet& border) {
  const auto [x1, y1, x2, y2] = rect;
  auto put = [&](int column, int row, std::string_view text) {
    PutText(console, Byte(column), Byte(row), attribute, text);
  };
  // The corners take two columns: x1 = 1 and x2 = 80 leave an edge of 78.
  Str<80> edge = FillText(x2 - x1 - 1, border.horizontal);
  put(x1, y1, {&border.top_left, 1});
  put(x1 + 1, y1, edge.view());
  put(x2, y1, {&border.top_right, 1});
  for (int row = y1 + 1; row <= y2 - 1; ++row) {
    put(x1, row, {&border.vertical, 1});
    put(x2, row, {&border.vertical, 1});
  }
  put(x1, y2, {&border.bottom_left, 1});
  put(x1 + 1, y2, edge.view());
  put(x2, y2, {&border.bottom_right, 1});
}

void BoxAndClear(Console& console, const Rect& rect, uint8_t attribute, const BorderSet& border) {
  DrawBox(console, rect, attribute, border);
  // A frame two columns wide or two rows high has no inside, and ClearArea then writes no blanks.
  ClearArea(console, {rect.x1 + 1, rect.y1 + 1, rect.x2 - 1, rect.y2 - 1}, attribute);
}
