#include "door/session_end.h"

#include "platform/process/program_end.h"

void EndSession(Door& door, ExitCode exit_code) {
  DoorSession& s = door.session;
  if (!s.hold_ends) EndProgram(exit_code);
  if (s.held_end == ExitCode::kNormal) s.held_end = exit_code;
}

bool TalkingStopped(const Door& door) { return door.session.held_end != ExitCode::kNormal; }

void HoldSessionEnds(Door& door) { door.session.hold_ends = true; }

ExitCode ReleaseSessionEnds(Door& door) {
  DoorSession& s = door.session;
  const ExitCode held = s.held_end;
  s.hold_ends = false;
  s.held_end = ExitCode::kNormal;
  return held;
}
