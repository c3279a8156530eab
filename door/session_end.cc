#include "door/session_end.h"

#include "platform/process/program_end.h"

void EndSession(Door& door, int exit_code) {
  DoorSession& s = door.session;
  if (!s.HoldEnds) EndProgram(exit_code);
  if (s.HeldEnd == 0) s.HeldEnd = exit_code;
}

bool TalkingStopped(const Door& door) { return door.session.HeldEnd != 0; }

void HoldSessionEnds(Door& door) { door.session.HoldEnds = true; }

int ReleaseSessionEnds(Door& door) {
  DoorSession& s = door.session;
  const int held = s.HeldEnd;
  s.HoldEnds = false;
  s.HeldEnd = 0;
  return held;
}
