// A terminal type's terminfo entry, read once through tinfo and kept as plain strings.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/term/terminal.h"

struct TerminfoEntry {
  bool found = false;
  // Cursor addressing and clearing exist: the screen can be painted.
  bool addressable = false;
  TerminalCodes codes;
  // Every key capability ("kf1", "kcuu1", ...) the entry gives.
  std::map<std::string, std::string, std::less<>> keys;
};

// The entry for term (as in TERM); found false when the terminal type is unknown. rows:
// the terminal's height. One of fewer than 25 rows shows the screen's bottom rows: the
// moves to the rows above it are empty.
TerminfoEntry ReadTerminfo(const std::string& term, int rows = 25);
