// Console services: standard output onto the screen model, the cursor, clearing, the
// local keyboard and waiting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "screen/screen.h"

// Where the direct screen writes go: the session copies these into its record.
struct VideoSetting {
  uint16_t VideoSeg = 0xB800;
  uint16_t VideoOfs = 0;
  bool SnowCheck = false;
};

struct Console {
  Console(Terminal& terminal, Keyboard& keyboard, Clock& clock)
      : terminal(terminal), keyboard(keyboard), clock(clock) {}
  Terminal& terminal;
  Keyboard& keyboard;
  Clock& clock;
  Screen screen;
  uint8_t StartAttr = 0x07;
  VideoSetting video;
  // Screen errors are reported (and end the program) only when this holds 1.
  uint8_t ScreenErrorsShown = 0;
  // The largest block a screen copy may take from the heap; tests lower it.
  std::size_t HeapFreeBlock = std::numeric_limits<std::size_t>::max();
};

// DOS standard output: CR, LF (scrolling at row 25), BS without erasing, BEL without
// moving, any other byte shown at the cursor. When the terminal is not a terminal, it
// receives exactly these bytes as well.
void WriteStdout(Console& console, std::string_view bytes);
int CursorColumn(const Console& console);
int CursorRow(const Console& console);
void MoveCursor(Console& console, int column, int row);  // off-screen: ignored
void ClearScreen(Console& console);
void ClearToLineEnd(Console& console);
bool LocalKeyWaiting(Console& console);
uint8_t ReadLocalKey(Console& console);  // extended key: 0, then the scan code
void DelayMs(Console& console, int milliseconds);
// Shows the model's changes on the terminal; cheap when nothing changed.
void UpdateTerminal(Console& console);
