// Paints the screen model on a terminal: only the cells that differ from what the
// terminal shows, then the cursor where the model has it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/term/terminal.h"
#include "screen/screen.h"

// What the terminal is known to show.
struct Renderer {
  bool known = false;  // false: the terminal's contents are unknown; the next paint clears
  Screen shown;
  int column = 0;  // the terminal's cursor; 0 when unknown
  int row = 0;
  int attribute = -1;  // the attribute set on the terminal; -1 when unknown
  bool prepared = false;
  std::array<std::string, 256> attribute_codes;
};

// The codes that set a cell attribute. Foreground 7 and background 0 are the terminal's
// own colours, so the usual light-grey-on-black text looks as the terminal's user set it.
std::string AttributeCode(uint8_t attribute, const TerminalCodes& codes);

// Appends to out what makes the terminal show wanted, and notes it as shown.
void RenderScreen(Renderer& renderer, const Screen& wanted, const TerminalCodes& codes,
                  std::string& out);
