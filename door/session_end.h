// How the session's watchdogs end the program: at once, or, while the filing run holds
// the ends, by stopping only the talking. Then the first end is kept with its exit code,
// nothing more goes to the line, and the run goes on until it lets the ends go.
#pragma once

#include "door/session.h"
#include "platform/process/exit_code.h"

// Ends the program with exit_code, or, while ends are held, keeps the first end and
// returns with the talking stopped.
void EndSession(DoorSession& session, ExitCode exit_code);
// True once an end has been kept: output to the caller does nothing.
bool TalkingStopped(const DoorSession& session);

void HoldSessionEnds(DoorSession& session);
// From here every end ends the program at once. Returns the exit code of the end kept
// while they were held, to be raised through EndProgram; kNormal when there was none.
[[nodiscard]] ExitCode ReleaseSessionEnds(DoorSession& session);
