/*
 * Resets a session record to local mode, with five minutes left and no end held.
 */
#include "door/session.h"

void SetSessionDefaults(DoorSession& s) {
  for (int page = 1; page <= 10; ++page) {
    s.StatusTopLines[page].Clear();
    s.StatusBottomLines[page].Clear();
  }
  s.StatusPage = 1;
  s.MinutesLeft = 5;
  s.LastFiveSecondMark = 0;
  // Left at 0, a first poll at 09:05 (mark 545) sees a change and runs MinuteTick.
  s.LastMinuteMark = 0;
  s.LocalMode = true;
  s.StatusLineOn = false;
  s.ComPort = 0;
  s.InactivityLimit = 5;
  s.InactivityCountdown = s.InactivityLimit;
  s.Snoop = true;
  s.WaitingForKey = false;
  s.hold_ends = false;
  s.held_end = ExitCode::kNormal;
}
