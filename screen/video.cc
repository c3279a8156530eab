/*
 * Treats the screen's cells as a flat run of bytes, even offsets holding characters and odd ones
 * attributes. The public functions turn a position into an offset and step through it two bytes a
 * cell, while the byte helpers do the bounds check for every access. Only the model changes here;
 * painting is left to the console's update calls.
 */
#include "screen/video.h"

namespace {

// The buffer byte at offset, or nullptr outside the buffer.
uint8_t* BufferByte(Screen& screen, uint32_t offset) {
  if (offset >= static_cast<uint32_t>(kVideoBufferBytes)) return nullptr;
  Cell& cell = screen.cells[offset / 2];
  return offset % 2 == 0 ? &cell.character : &cell.attribute;
}

uint8_t ReadByte(const Screen& screen, uint32_t offset) {
  // A cell outside the buffer therefore saves as character 0 with attribute 0, not as the default
  // blank.
  if (offset >= static_cast<uint32_t>(kVideoBufferBytes)) return 0;
  const Cell& cell = screen.cells[offset / 2];
  return offset % 2 == 0 ? cell.character : cell.attribute;
}

void StoreByte(Screen& screen, uint32_t offset, uint8_t value) {
  if (uint8_t* byte = BufferByte(screen, offset)) *byte = value;
}

}  // namespace

uint16_t CellAddress(uint8_t column, uint8_t row) {
  // Column 3, row 2 gives 160 + 4 = 164. Column 0, row 1 gives -2, which wraps to 65534 and lies
  // outside the buffer.
  return static_cast<uint16_t>((row - 1) * 160 + (column - 1) * 2);
}

void PutText(Console& console, uint8_t column, uint8_t row, uint8_t attribute,
             std::string_view text) {
  // Kept in 32 bits so a run starting at 65534 goes on to 65536 and stays outside, instead of
  // wrapping to the first cell.
  uint32_t offset = CellAddress(column, row);
  for (char c : text) {
    StoreByte(console.screen, offset, static_cast<uint8_t>(c));
    StoreByte(console.screen, offset + 1, attribute);
    offset += 2;
  }
}

void PutChars(Console& console, uint8_t column, uint8_t row, std::string_view text) {
  uint32_t offset = CellAddress(column, row);
  for (char c : text) {
    StoreByte(console.screen, offset, static_cast<uint8_t>(c));
    offset += 2;
  }
}

void SaveCells(const Console& console, uint16_t source, Cell* target, uint16_t count) {
  uint32_t offset = source;
  for (uint16_t i = 0; i < count; ++i, offset += 2)
    target[i] = Cell{ReadByte(console.screen, offset), ReadByte(console.screen, offset + 1)};
}

void RestoreCells(Console& console, const Cell* source, uint16_t target, uint16_t count) {
  uint32_t offset = target;
  for (uint16_t i = 0; i < count; ++i, offset += 2) {
    StoreByte(console.screen, offset, source[i].character);
    StoreByte(console.screen, offset + 1, source[i].attribute);
  }
}
