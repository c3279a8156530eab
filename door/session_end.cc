/*
 * Keeps the first end's exit code in the session while ends are held, kNormal standing for none
 * kept.
 */
#include "door/session_end.h"

#include "platform/process/program_end.h"

void EndSession(DoorSession& session, ExitCode exit_code) {
  if (!session.hold_ends) EndProgram(exit_code);
  if (session.held_end == ExitCode::kNormal) session.held_end = exit_code;
}

bool TalkingStopped(const DoorSession& session) { return session.held_end != ExitCode::kNormal; }

void HoldSessionEnds(DoorSession& session) { session.hold_ends = true; }

ExitCode ReleaseSessionEnds(DoorSession& session) {
  // Copied before the reset below, which makes TalkingStopped false again.
  const ExitCode held = session.held_end;
  session.hold_ends = false;
  session.held_end = ExitCode::kNormal;
  return held;
}
