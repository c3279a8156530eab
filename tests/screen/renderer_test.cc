#include "screen/renderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/cp437.h"

namespace {

// Readable codes: a move is <row,column>, {0} resets, {fN} and {bN} set colours.
TerminalCodes ReadableCodes(int colours) {
  TerminalCodes c;
  c.clear = "{clear}";
  c.reset = "{0}";
  c.bold = "{B}";
  c.reverse = "{R}";
  c.colours = colours;
  char text[16];
  // With eight colours the entries from 8 up stay as they were constructed, and with none the
  // whole table does.
  for (int i = 0; i < 16 && i < colours; ++i) {
    std::snprintf(text, sizeof text, "{f%d}", i);
    c.foreground[i] = text;
    std::snprintf(text, sizeof text, "{b%d}", i);
    c.background[i] = text;
  }
  // Row by row, so the move to a cell is at index (row - 1) * 80 + column - 1.
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      std::snprintf(text, sizeof text, "<%d,%d>", row, column);
      c.move.push_back(text);
    }
  }
  return c;
}

struct AttributeCase {
  uint8_t attribute;
  int colours;
  const char* codes;
};

// PC colours have blue as 1 and red as 4, terminals the other way round, so the lowest and third
// bits change places: cyan 3 becomes 6, and light red 12 becomes 9. Each string starts with a
// reset, which clears any bold or reverse left by the attribute before it.
TEST(AttributeCode, PcColoursAsTerminalColours) {
  const AttributeCase cases[] = {
      {0x07, 8, "{0}"},             // the terminal's own colours
      {0x70, 8, "{0}{f0}{b7}"},     // black on light grey
      {0x1F, 16, "{0}{f15}{b4}"},   // bright white on blue
      {0x1F, 8, "{0}{B}{f7}{b4}"},  // bright as bold with eight colours
      {0x0C, 16, "{0}{f9}"},        // light red
      {0x0C, 8, "{0}{B}{f1}"},
      {0x03, 8, "{0}{f6}"},  // cyan
      {0x06, 8, "{0}{f3}"},  // brown
      {0x40, 8, "{0}{f0}{b1}"},
      {0xC0, 16, "{0}{f0}{b9}"},  // bright background where there are 16 colours
      {0xC0, 8, "{0}{f0}{b1}"},
      {0x70, 0, "{0}{R}"},  // no colours: reverse video
      {0x0F, 0, "{0}{B}"},
      {0x07, 0, "{0}"},
  };
  for (const AttributeCase& c : cases)
    EXPECT_EQ(AttributeCode(c.attribute, ReadableCodes(c.colours)), c.codes)
        << std::hex << int(c.attribute) << " " << std::dec << c.colours;
}

// Renderer and screen live for the whole test, so each Render call continues from the one before
// it.
struct RendererTest : ::testing::Test {
  TerminalCodes codes = ReadableCodes(8);
  Renderer renderer;
  Screen screen;

  std::string Render() {
    std::string out;
    RenderScreen(renderer, screen, codes, out);
    return out;
  }
};

TEST_F(RendererTest, FirstPaintClearsThenDrawsWhatIsNotBlank) {
  screen.at(3, 2) = Cell{'A', 0x07};
  screen.at(80, 25) = Cell{'Z', 0x70};
  screen.cursor_column = 10;
  screen.cursor_row = 5;
  // The A needs no colour code because 0x07 is what the reset gives. The move to the model's
  // cursor comes last.
  EXPECT_EQ(Render(), "{0}{clear}<2,3>A<25,80>{0}{f0}{b7}Z<5,10>");
}

TEST_F(RendererTest, NothingChangedSendsNothing) {
  Render();
  EXPECT_EQ(Render(), "");
}

TEST_F(RendererTest, OnlyChangedCellsAreSent) {
  Render();
  screen.at(40, 12) = Cell{'x', 0x07};
  screen.at(41, 12) = Cell{'y', 0x07};
  screen.at(1, 13) = Cell{'z', 0x07};
  // The y needs no move, as printing x already put the terminal's cursor there. The closing move
  // returns to the model's cursor at 1,1.
  EXPECT_EQ(Render(), "<12,40>xy<13,1>z<1,1>");
}

TEST_F(RendererTest, AShortGapIsRewrittenRatherThanMovedOver) {
  Render();
  screen.at(10, 1) = Cell{'a', 0x07};
  screen.at(13, 1) = Cell{'b', 0x07};
  screen.at(20, 1) = Cell{'c', 0x07};
  // The two unchanged blanks between a and b are sent again, while the six cells before c are
  // skipped with a move.
  EXPECT_EQ(Render(), "<1,10>a  b<1,20>c<1,1>");
}

TEST_F(RendererTest, CursorFollowsTheModel) {
  Render();
  screen.cursor_column = 7;
  screen.cursor_row = 24;
  EXPECT_EQ(Render(), "<24,7>");
}

TEST_F(RendererTest, AfterTheLastColumnTheCursorIsMovedAfresh) {
  Render();
  screen.at(80, 3) = Cell{'e', 0x07};
  screen.at(1, 4) = Cell{'f', 0x07};
  screen.cursor_column = 2;
  screen.cursor_row = 4;
  // The f gets its own move although it is the next cell in order, because terminals differ in
  // where the cursor stands after column 80. Printing f leaves it at column 2, where the model
  // wants it, so no closing move follows.
  EXPECT_EQ(Render(), "<3,80>e<4,1>f");
}

TEST_F(RendererTest, BottomRightCellIsLeftAloneWhereWritingItWouldScroll) {
  // Set before the first Render, so the whole test runs as on a terminal that wraps as soon as
  // column 80 is written.
  codes.wraps_at_once = true;
  Render();
  screen.at(80, 25) = Cell{'!', 0x07};
  screen.at(79, 25) = Cell{'?', 0x07};
  EXPECT_EQ(Render(), "<25,79>?<1,1>");
}

TEST_F(RendererTest, CodePage437IsShownAsUtf8) {
  Render();
  screen.at(1, 1) = Cell{0xDB, 0x07};
  screen.at(2, 1) = Cell{0x01, 0x07};
  screen.at(3, 1) = Cell{0x84, 0x07};
  screen.at(4, 1) = Cell{0xC4, 0x07};
  // Four glyphs of one column each end here, so no closing move is sent, however many UTF-8 bytes
  // each one takes.
  screen.cursor_column = 5;
  // The terminal's cursor is at column 1 already.
  EXPECT_EQ(Render(), "\u2588\u263A\u00E4\u2500");
}

TEST_F(RendererTest, AttributeIsSetOnlyWhenItChanges) {
  Render();
  for (int column = 2; column <= 79; ++column) screen.at(column, 24) = Cell{' ', 0x70};
  std::string out = Render();
  EXPECT_EQ(out, "<24,2>{0}{f0}{b7}" + std::string(78, ' ') + "<1,1>");
}

TEST_F(RendererTest, UnknownContentsArePaintedAfresh) {
  screen.at(1, 1) = Cell{'q', 0x07};
  Render();
  // The screen has not changed since the last call; this flag alone brings back the clear and the
  // full paint.
  renderer.known = false;
  EXPECT_EQ(Render(), "{0}{clear}<1,1>q<1,1>");
}

// A terminal shorter than the model addresses its bottom rows only: the moves to the
// rows above it are empty. Nothing is painted there, and the cursor is not moved there.
TEST_F(RendererTest, RowsAboveAShortTerminalAreNotPainted) {
  // The first 80 moves are those of row 1, and an empty string marks a cell that cannot be
  // reached.
  for (int column = 1; column <= 80; ++column) codes.move[column - 1].clear();
  Render();
  screen.at(3, 1) = Cell{'A', 0x07};
  screen.at(4, 1) = Cell{'a', 0x07};
  screen.at(3, 2) = Cell{'B', 0x07};
  // The model's cursor is still in row 1, so there is no closing move either.
  EXPECT_EQ(Render(), "<2,3>B");
  screen.cursor_row = 2;
  EXPECT_EQ(Render(), "<2,1>");
}

TEST(Cp437, ControlGlyphsAndUpperHalf) {
  EXPECT_EQ(Cp437ToUnicode(0x00), U' ');
  EXPECT_EQ(Cp437ToUnicode(0x01), U'\u263A');
  EXPECT_EQ(Cp437ToUnicode(0x7F), U'\u2302');
  EXPECT_EQ(Cp437ToUnicode('A'), U'A');
  EXPECT_EQ(Cp437ToUnicode(0xB0), U'\u2591');
  EXPECT_EQ(Cp437ToUnicode(0xFF), U'\u00A0');
  // An int counter, because a uint8_t would wrap from 0xFF to 0 and the loop would never end.
  for (int b = 0x80; b <= 0xFF; ++b) {
    uint8_t back = 0;
    ASSERT_TRUE(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(b)), back)) << b;
    EXPECT_EQ(back, b);
  }
  uint8_t byte = 0;
  EXPECT_FALSE(UnicodeToCp437(U'\u263A', byte));  // control glyphs are not typed
}

}  // namespace
