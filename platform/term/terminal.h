// The local screen device: the terminal (or file, or pipe) behind standard output.
// Abstract so tests can record what the program shows. The console model decides what
// to write; only an implementation of this writes the bytes.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

// The control strings of one terminal type, already expanded for every parameter the
// screen needs, so that painting is only string appends.
struct TerminalCodes {
  std::string clear;                       // home the cursor and erase the whole screen
  std::string reset;                       // every attribute off: the terminal's own colours
  std::string bold;                        // empty when the terminal has none
  std::string reverse;                     // empty when the terminal has none
  std::string show_cursor;                 // normal cursor, for the end of the run
  int colours = 0;                         // 0 when the terminal cannot set colours
  std::array<std::string, 16> foreground;  // ANSI colour numbers; [8..15] only when colours >= 16
  std::array<std::string, 16> background;
  // Cursor addressing: move[(row - 1) * 80 + column - 1]; empty when there is none.
  std::vector<std::string> move;
  // Writing the last column wraps at once (no delayed wrap): the bottom-right cell would
  // scroll the screen.
  bool wraps_at_once = false;
};

class Terminal {
 public:
  virtual ~Terminal() = default;
  // True when the device is a terminal that shows the screen model; false when it only
  // receives the bytes written to standard output (a file or a pipe).
  virtual bool IsTerminal() const = 0;
  // May hold the bytes back until Flush.
  virtual void Write(std::string_view bytes) = 0;
  virtual void Flush() {}
  // Only meaningful when IsTerminal.
  virtual const TerminalCodes& Codes() const = 0;
};
