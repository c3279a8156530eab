// The local screen as a value: 80 by 25 cells of character and attribute, and a cursor.
// It is both the text video buffer and what the console shows.
#pragma once

#include <array>
#include <cstdint>

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

struct Screen {
  std::array<Cell, kScreenColumns * kScreenRows> cells{};
  int cursor_column = 1;  // 1-based
  int cursor_row = 1;     // 1-based

  Cell& at(int column, int row) { return cells[(row - 1) * kScreenColumns + (column - 1)]; }
  const Cell& at(int column, int row) const {
    return cells[(row - 1) * kScreenColumns + (column - 1)];
  }
  bool operator==(const Screen&) const = default;
};
