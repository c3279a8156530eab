#include "door/poll.h"

#include <string>

#include "base/ascii.h"
#include "base/cp437.h"
#include "door/fossil_port.h"
#include "door/output.h"
#include "door/session_end.h"
#include "door/status_lines.h"
#include "screen/console.h"

void PollSession(DoorIo& door) {
  DoorSession& s = door.session;
  const DosTime now = door.clock.Time();

  // Marks are compared for a change, not an advance, so midnight and a clock set back
  // tick like any other change.
  const uint16_t five_seconds = static_cast<uint16_t>((now.minute * 60 + now.second) / 5);
  if (five_seconds != s.LastFiveSecondMark) {
    s.LastFiveSecondMark = five_seconds;
    if (s.StatusLineOn) DrawStatusLines(door.session, door.console, door.clock);
  }
  const uint16_t minute = static_cast<uint16_t>(now.hour * 60 + now.minute);
  if (minute != s.LastMinuteMark) {
    s.LastMinuteMark = minute;
    MinuteTick(door);
  }
  // One reading paces both the line and the local screen.
  const int64_t now_ms = door.clock.MonotonicMs();
  if (!s.LocalMode) {
    // What the driver still holds goes to the line, and the line is read, now or at a
    // poll a moment later.
    door.line.Look(now_ms);
    if (!FossilCarrier(door.line)) EndSession(door.session, ExitCode::kCarrierLost);
  }
  // The board stopping the node (or the line's hang-up signal) ends the run as a lost
  // carrier does.
  if (door.stop.Requested()) EndSession(door.session, ExitCode::kCarrierLost);
  UpdateTerminal(door.console, now_ms);
}

namespace {

// "One minute left" on a line of its own, then the answer typed so far shown again, so
// the caller goes on typing where it stood.
void WarnOfTheLastMinute(DoorIo& door) {
  std::string sent = door.line_at_start ? "" : "\r\n";
  sent += "One minute left\r\n";
  std::string shown = sent;
  if (door.editing) {
    for (char typed : door.session.InputBuffer.view()) {
      const char ch = door.echo_substitute != 0 ? door.echo_substitute : typed;
      shown += ch;
      if (Utf8Caller(door.caller_keys) && static_cast<uint8_t>(ch) >= 0x80) {
        sent += Cp437ToUtf8(static_cast<uint8_t>(ch));
      } else {
        sent += ch;
      }
    }
  }
  SendFromPoll(door, sent, shown);
}

}  // namespace

void MinuteTick(DoorIo& door) {
  DoorSession& s = door.session;
  --s.MinutesLeft;
  if (s.StatusLineOn) DrawStatusLines(door.session, door.console, door.clock);
  if (s.MinutesLeft < 1) {
    EndSession(door.session, ExitCode::kTimeUp);
    return;
  }
  if (s.MinutesLeft == 1 && !s.LocalMode) WarnOfTheLastMinute(door);
  if (!s.WaitingForKey) return;
  --s.InactivityCountdown;
  if (s.InactivityCountdown == 1) FossilSend(door, kBell);
  if (s.InactivityCountdown == 0) {
    for (int i = 0; i < 3; ++i) FossilSend(door, kBell);
    // The bells are to ring before the pause, not after it.
    door.line.Flush();
    DelayMs(door.console, 1000);
    EndSession(door.session, ExitCode::kInactive);
  }
}

int MsToNextMark(const DosTime& now) { return 5000 - ((now.second % 5) * 1000 + now.milliseconds); }
