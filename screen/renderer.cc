#include "screen/renderer.h"

#include "base/cp437.h"

namespace {

// PC colour order (blue first) to ANSI colour order (red first).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kCells = kScreenColumns * kScreenRows;
// Unchanged cells worth rewriting instead of moving the cursor over them.
constexpr int kMaxGapRewrite = 4;

int CellIndex(int column, int row) { return (row - 1) * kScreenColumns + (column - 1); }

void Prepare(Renderer& r, const TerminalCodes& codes) {
  for (int a = 0; a < 256; ++a)
    r.attribute_codes[a] = AttributeCode(static_cast<uint8_t>(a), codes);
  r.prepared = true;
}

void SetAttribute(Renderer& r, uint8_t attribute, std::string& out) {
  if (r.attribute == attribute) return;
  out += r.attribute_codes[attribute];
  r.attribute = attribute;
}

void MoveTo(Renderer& r, int column, int row, const TerminalCodes& codes, std::string& out) {
  if (r.column == column && r.row == row) return;
  out += codes.move[CellIndex(column, row)];
  r.column = column;
  r.row = row;
}

void PutCell(Renderer& r, int column, int row, const Cell& cell, std::string& out) {
  SetAttribute(r, cell.attribute, out);
  out += Cp437ToUtf8(cell.character);
  r.shown.at(column, row) = cell;
  // Past the last column the terminal's cursor depends on its wrap rules: move afresh.
  r.column = column < kScreenColumns ? column + 1 : 0;
}

// True when the cells from the terminal's cursor up to column on the same row are
// shown as wanted and in the current attribute, and few: rewriting them is cheaper
// than addressing the cursor.
bool GapIsCheapToRewrite(const Renderer& r, const Screen& wanted, int column, int row) {
  if (r.row != row || r.column == 0 || r.column >= column) return false;
  if (column - r.column > kMaxGapRewrite) return false;
  for (int c = r.column; c < column; ++c)
    if (wanted.at(c, row).attribute != r.attribute) return false;
  return true;
}

}  // namespace

std::string AttributeCode(uint8_t attribute, const TerminalCodes& codes) {
  int foreground = attribute & 0x0F;
  int background = attribute >> 4;
  std::string out = codes.reset;
  if (codes.colours < 8) {
    // No colours: bright text in bold, any background as reverse video.
    if (foreground & 8) out += codes.bold;
    if (background != 0) out += codes.reverse;
    return out;
  }
  bool bright_colours = codes.colours >= 16;
  if (foreground != 7) {
    int colour = kAnsiColour[foreground & 7];
    if (foreground & 8) {
      if (bright_colours) {
        colour += 8;
      } else {
        out += codes.bold;
      }
    }
    out += codes.foreground[colour];
  }
  if (background != 0) {
    int colour = kAnsiColour[background & 7];
    if ((background & 8) && bright_colours) colour += 8;
    out += codes.background[colour];
  }
  return out;
}

void RenderScreen(Renderer& r, const Screen& wanted, const TerminalCodes& codes, std::string& out) {
  if (codes.move.size() != static_cast<size_t>(kCells)) return;  // cannot address cells
  if (!r.prepared) Prepare(r, codes);
  if (!r.known) {
    out += codes.reset;
    out += codes.clear;
    r.shown = Screen{};
    r.attribute = 0x07;
    r.column = 0;
    r.row = 0;
    r.known = true;
  }
  for (int row = 1; row <= kScreenRows; ++row) {
    // A row above a terminal shorter than the screen is not shown; writing the
    // bottom-right cell of one that wraps at once would scroll the whole screen.
    const bool on_terminal = !codes.move[CellIndex(1, row)].empty();
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = wanted.at(column, row);
      if (cell == r.shown.at(column, row)) continue;
      if (!on_terminal || (codes.wraps_at_once && column == kScreenColumns && row == kScreenRows)) {
        r.shown.at(column, row) = cell;
        continue;
      }
      if (GapIsCheapToRewrite(r, wanted, column, row)) {
        for (int c = r.column; c < column; ++c) PutCell(r, c, row, wanted.at(c, row), out);
      } else {
        MoveTo(r, column, row, codes, out);
      }
      PutCell(r, column, row, cell, out);
      if (r.column == 0) r.row = 0;
    }
  }
  if (!codes.move[CellIndex(1, wanted.cursor_row)].empty())
    MoveTo(r, wanted.cursor_column, wanted.cursor_row, codes, out);
  r.shown.cursor_column = wanted.cursor_column;
  r.shown.cursor_row = wanted.cursor_row;
}
