// Direct writes into the text video buffer. On this platform the buffer is the console's
// in-memory screen: byte offset 0 is the character of column 1, row 1, and every cell is
// two bytes (character, attribute), 160 bytes a row. Addresses are not range-checked, so
// a text that runs past column 80 goes on in the next row; a byte that falls outside
// the 4000-byte buffer is dropped.
#pragma once

#include <cstdint>
#include <string_view>

#include "screen/console.h"

constexpr int kVideoBufferBytes = kScreenColumns * kScreenRows * 2;

// Byte offset of a cell in the video buffer, as a 16-bit value: row 0 gives an offset
// far past the buffer's end, so nothing lands there.
uint16_t CellAddress(uint8_t column, uint8_t row);

// Character and attribute of each character, from the cell on; the cursor stays.
void PutText(Console& console, uint8_t column, uint8_t row, uint8_t attribute,
             std::string_view text);
// Characters only; the attributes of those cells stay as they were.
void PutChars(Console& console, uint8_t column, uint8_t row, std::string_view text);

// count cells from the screen at address into memory, and back.
void SaveCells(const Console& console, uint16_t source, Cell* target, uint16_t count);
void RestoreCells(Console& console, const Cell* source, uint16_t target, uint16_t count);
