// Console services: standard output onto the screen model, the cursor, clearing, the
// local keyboard and waiting. The model is what a terminal on standard output shows;
// UpdateTerminal and FlushConsole paint its changes there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/process/clock.h"
#include "platform/term/keyboard.h"
#include "platform/term/terminal.h"
#include "screen/key_decoder.h"
#include "screen/renderer.h"
#include "screen/screen.h"

// UpdateTerminal paints at most this often; FlushConsole paints at once.
constexpr int kTerminalUpdateMs = 25;

struct Console {
  Console(Terminal& terminal, Keyboard& keyboard, Clock& clock)
      : terminal(terminal), keyboard(keyboard), clock(clock) {}
  // Paints what is still unpainted, in case the run ended without FlushConsole.
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  Terminal& terminal;
  Keyboard& keyboard;
  Clock& clock;
  Screen screen;
  uint8_t StartAttr = 0x07;

  Renderer renderer;
  bool painted = false;
  int64_t last_paint_ms = 0;
  bool keys_ready = false;
  KeyDecoder keys;
  bool scan_code_next = false;  // ReadLocalKey gave the 0 of an extended key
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
// Never waits. A Ctrl-C typed counts as a key waiting.
bool LocalKeyWaiting(Console& console);
// Milliseconds until the bytes of a key cut short (a lone Esc) count as typed, so a wait
// can wake for them; -1 when there are none.
int LocalKeyDueInMs(Console& console);
// Waits for a key; an extended key gives 0, then its scan code on the next call. After a
// Ctrl-C: the keys waiting are dropped, "^C" and a line end shown, exit code 255. With
// no keyboard at all it gives 0 rather than waiting for ever.
uint8_t ReadLocalKey(Console& console);
void DelayMs(Console& console, int milliseconds);  // sleeps, after showing the screen
// Shows the model's changes on the terminal, at most every kTerminalUpdateMs; cheap
// when nothing changed. Also passes on the bytes held for a file or pipe.
void UpdateTerminal(Console& console);
// The same with the caller's reading of console.clock's MonotonicMs.
void UpdateTerminal(Console& console, int64_t now_ms);
// The same at once; also the final paint at the end of the run, before the terminal is
// restored.
void FlushConsole(Console& console);
