#include "screen/rect.h"

#include <new>
#include <string>
#include <vector>

#include "screen/video.h"

namespace {

uint8_t Byte(int value) { return static_cast<uint8_t>(value); }

}  // namespace

uint8_t MakeAttr(uint8_t foreground, uint8_t background) {
  return static_cast<uint8_t>(foreground | (background << 4));
}

Str<80> FillText(int count, char character) {
  if (count < 0) count = 0;
  if (count > 80) count = 80;
  return Str<80>(std::string(static_cast<size_t>(count), character));
}

void SaveRect(const Console& console, int x1, int y1, int x2, int y2, Cell* buffer) {
  int width = x2 - x1 + 1;
  if (width <= 0) return;
  for (int row = y1; row <= y2; ++row)
    SaveCells(console, CellAddress(Byte(x1), Byte(row)), buffer + (row - y1) * width,
              static_cast<uint16_t>(width));
}

void RestoreRect(Console& console, int x1, int y1, int x2, int y2, const Cell* buffer) {
  int width = x2 - x1 + 1;
  if (width <= 0) return;
  for (int row = y1; row <= y2; ++row)
    RestoreCells(console, buffer + (row - y1) * width, CellAddress(Byte(x1), Byte(row)),
                 static_cast<uint16_t>(width));
}

void CopyRect(Console& console, int x1, int y1, int x2, int y2, int target_column, int target_row) {
  int width = x2 - x1 + 1;
  int height = y2 - y1 + 1;
  if (width <= 0 || height <= 0) return;  // an empty rectangle copies nothing
  std::size_t cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<Cell> buffer;
  try {
    buffer.resize(cells);
  } catch (const std::bad_alloc&) {
    return;
  }
  SaveRect(console, x1, y1, x2, y2, buffer.data());
  RestoreRect(console, target_column, target_row, target_column + x2 - x1, target_row + y2 - y1,
              buffer.data());
}

void ScrollAreaUp(Console& console, int x1, int y1, int x2, int y2) {
  CopyRect(console, x1, y1 + 1, x2, y2, x1, y1);
  PutChars(console, Byte(x1), Byte(y2), FillText(x2 - x1 + 1, ' ').view());
}

void ClearArea(Console& console, int x1, int y1, int x2, int y2, uint8_t foreground,
               uint8_t background) {
  if (x2 > 80) x2 = 80;
  uint8_t attribute = MakeAttr(foreground, background);
  Str<80> blanks = FillText(x2 - x1 + 1, ' ');
  for (int row = y1; row <= y2; ++row)
    PutText(console, Byte(x1), Byte(row), attribute, blanks.view());
}

void DrawBox(Console& console, int x1, int y1, int x2, int y2, uint8_t foreground,
             uint8_t background, const BorderSet& border) {
  uint8_t attribute = MakeAttr(foreground, background);
  auto put = [&](int column, int row, std::string_view text) {
    PutText(console, Byte(column), Byte(row), attribute, text);
  };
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

void BoxAndClear(Console& console, int x1, int y1, int x2, int y2, uint8_t foreground,
                 uint8_t background, const BorderSet& border) {
  DrawBox(console, x1, y1, x2, y2, foreground, background, border);
  ClearArea(console, x1 + 1, y1 + 1, x2 - 1, y2 - 1, foreground, background);
}
