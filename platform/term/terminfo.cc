/*
 * Loads one entry into tinfo's process-wide current terminal, copies out what painting and key
 * matching need, and frees it again. The helpers look capabilities up in that current terminal, so
 * they work only between setupterm and del_curterm. Missing capabilities become empty strings.
 */
#include "platform/term/terminfo.h"

#include <cstdlib>
#include <string_view>

// clang-format off
#include <curses.h>
#include <term.h>
// clang-format on

namespace {

// Drops padding ("$<5>", "$<2*/>"): the terminals of today need none.
std::string WithoutPadding(const char* text) {
  std::string out;
  std::string_view s(text);
  for (size_t i = 0; i < s.size(); ++i) {
    // A "$<" with no closing ">" is no padding and is kept as text.
    if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
      size_t end = s.find('>', i);
      if (end != std::string_view::npos) {
        i = end;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// tigetstr answers null for an absent capability and -1 for a name that is no string capability.
bool Present(const char* value) {
  return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

std::string String(const char* name) {
  const char* value = tigetstr(name);
  return Present(value) ? WithoutPadding(value) : std::string();
}

std::string WithParameters(const char* name, int a) {
  const char* value = tigetstr(name);
  if (!Present(value)) return {};
  const char* expanded = tiparm(value, a);
  return expanded ? WithoutPadding(expanded) : std::string();
}

std::string WithParameters(const char* name, int a, int b) {
  const char* value = tigetstr(name);
  if (!Present(value)) return {};
  // tiparm reuses its result buffer, so the text is copied before the next call.
  const char* expanded = tiparm(value, a, b);
  return expanded ? WithoutPadding(expanded) : std::string();
}

}  // namespace

TerminfoEntry ReadTerminfo(const std::string& term, int rows) {
  TerminfoEntry entry;
  if (term.empty()) return entry;
  int error = 0;
  // Given an error pointer, setupterm returns on failure instead of ending the process.
  if (setupterm(term.c_str(), -1, &error) != OK) return entry;
  entry.found = true;
  TerminalCodes& c = entry.codes;
  c.clear = String("clear");
  c.reset = String("sgr0");
  c.bold = String("bold");
  c.reverse = String("rev");
  c.show_cursor = String("cnorm");
  int colours = tigetnum("colors");
  if (colours >= 8 && Present(tigetstr("setaf")) && Present(tigetstr("setab"))) {
    c.colours = colours;
    // With 8 colours, elements 8 to 15 stay empty.
    for (int i = 0; i < 16 && i < colours; ++i) {
      c.foreground[i] = WithParameters("setaf", i);
      c.background[i] = WithParameters("setab", i);
    }
  }
  if (Present(tigetstr("cup"))) {
    // At 24 rows one row is hidden: row 0 gets empty moves and row 1 goes to the terminal's row 0.
    const int hidden = rows > 0 && rows < 25 ? 25 - rows : 0;
    c.move.reserve(80 * 25);
    for (int row = 0; row < 25; ++row)
      for (int column = 0; column < 80; ++column)
        c.move.push_back(row < hidden ? std::string()
                                      : WithParameters("cup", row - hidden, column));
  }
  c.wraps_at_once = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
  // The last move is tested because the bottom row is never hidden.
  entry.addressable = !c.move.empty() && !c.move.back().empty() && !c.clear.empty();
  for (int i = 0; strnames[i] != nullptr; ++i) {
    if (strnames[i][0] != 'k') continue;
    std::string value = String(strnames[i]);
    if (!value.empty()) entry.keys[strnames[i]] = value;
  }
  del_curterm(cur_term);
  cur_term = nullptr;
  return entry;
}
