/*
 * Paints two bars at the bottom of the screen from page templates kept in the session. Selecting a
 * page sets StatusPage and StatusLineOn; drawing then rebuilds page 3, expands the macros in the
 * selected page's templates and puts the cursor back. Switching off clears StatusLineOn and blanks
 * the rows.
 */
#include "door/status_lines.h"

#include <algorithm>
#include <string>

#include "door/clock_text.h"
#include "screen/rect.h"
#include "screen/video.h"

namespace {

constexpr uint8_t kStatusAttr = 0x70;  // black on light grey
constexpr int kSessionPage = 3;
constexpr int kLineCapacity = 78;

// "~R": the minutes left and " Min", padded or cut to 8 characters.
std::string MinutesText(int16_t minutes_left) {
  std::string text = std::to_string(minutes_left) + " Min";
  // The fixed width keeps the text after it in place: 5 gives "5 Min" and three spaces, 12345
  // gives "12345 Mi".
  text.resize(8, ' ');
  return text;
}

// Replaces "~R" and "~C" in the line; a "~" before anything else becomes "?".
Str<78> ExpandMacros(const Str<78>& template_line, const std::string& minutes, Clock& clock) {
  std::string line(template_line.view());
  for (size_t at = line.find('~'); at != std::string::npos; at = line.find('~')) {
    char macro = at + 1 < line.size() ? line[at + 1] : '\0';
    if (macro == 'R' || macro == 'C') {
      std::string value = macro == 'R' ? minutes : TimeText(clock).str().substr(0, 5);
      line.replace(at, 2, value);
      // "~R" grows from 2 characters to 8, so a full line of 78 would reach 84.
      if (line.size() > kLineCapacity) line.resize(kLineCapacity);
    }
    // The search restarts at the front, so a "~" left standing would loop forever; "~~R" becomes
    // "?" and the minutes.
    if (line[at] == '~') line[at] = '?';
  }
  return Str<78>(line);
}

void RebuildSessionPage(DoorSession& s) {
  s.StatusTopLines[kSessionPage] =
      Str<78>("Program started on: " + s.StartDate.str() + " at " + s.StartTime.str().substr(0, 5) +
              "   Current Time : ~C   ~R Left");
  s.StatusBottomLines[kSessionPage] = Str<78>(
      std::string("Flags:  A:[        ]  B:[        ]  C:[        ]  D:[        ]   [Snoop ") +
      (s.Snoop ? "ON" : "OFF") + "]");
}

}  // namespace

// Draws without testing StatusLineOn: a caller that redraws must test it, or bars switched off
// come back.
void DrawStatusLines(DoorSession& session, Console& console, Clock& clock) {
  DoorSession& s = session;
  int column = CursorColumn(console);
  int row = CursorRow(console);
  BoxAndClear(console, {1, 24, 80, 25}, MakeAttr(0, 7), BlankBorder);
  std::string minutes = MinutesText(s.MinutesLeft);
  // Done at every draw, so that the page shows the current Snoop setting.
  RebuildSessionPage(s);
  // A page number outside 1..10 shows empty bars rather than reading past the pages.
  int page = s.StatusPage <= 10 ? s.StatusPage : 0;
  Str<78> top = ExpandMacros(s.StatusTopLines[page], minutes, clock);
  PutText(console, 2, 24, kStatusAttr, top.view());
  Str<78> bottom = ExpandMacros(s.StatusBottomLines[page], minutes, clock);
  PutText(console, 2, 25, kStatusAttr, bottom.view());
  MoveCursor(console, column, row);
}

namespace {

void BlankStatusRows(Console& console) {
  int column = CursorColumn(console);
  int row = CursorRow(console);
  MoveCursor(console, 1, 24);
  ClearToLineEnd(console);
  MoveCursor(console, 1, 25);
  ClearToLineEnd(console);
  MoveCursor(console, column, row);
}

}  // namespace

void SelectStatusPage(DoorSession& session, Console& console, Clock& clock, uint8_t page) {
  DoorSession& s = session;
  s.StatusLineOn = true;
  s.StatusPage = page;
  if (page == 10) {
    s.StatusLineOn = false;
    BlankStatusRows(console);
  }
  if (s.StatusLineOn) DrawStatusLines(s, console, clock);
}

void PutAwayStatusLines(DoorSession& session, Console& console) {
  // With the lines already off, rows 24 and 25 may hold ordinary text, which blanking would wipe.
  if (!session.StatusLineOn) return;
  session.StatusLineOn = false;
  BlankStatusRows(console);
}
