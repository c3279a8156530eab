/*
 * Sends each end either straight to EndProgram or into HeldEnd, whose value also decides whether
 * the talking has stopped.
 */
#include "door/session_end.h"

#include "platform/process/program_end.h"

void EndSession(Door& door, ExitCode exit_code) {
  DoorSession& s = door.session;
  if (!s.HoldEnds) EndProgram(exit_code);
  if (s.HeldEnd == ExitCode::kNormal) s.HeldEnd = exit_code;
}

bool TalkingStopped(const Door& door) { return door.session.HeldEnd != ExitCode::kNormal; }

void HoldSessionEnds(Door& door) { door.session.HoldEnds = true; }

ExitCode ReleaseSessionEnds(Door& door) {
  DoorSession& s = door.session;
  // Read before the reset below, which also lets the talking resume.
  const ExitCode held = s.HeldEnd;
  s.HoldEnds = false;
  s.HeldEnd = ExitCode::kNormal;
  return held;
}
