// Signals from outside the session. SIGTERM (the board or the system stopping the node)
// and SIGHUP (the line or the terminal hung up) only note the request: the door's poll
// reads it and ends the run in order, so files are closed and the terminal restored.
// SIGPIPE is ignored, so a write to a dropped socket fails (no carrier) instead of
// killing the process.
#pragma once

void InstallSignalHandlers();

// True once SIGTERM or SIGHUP has arrived.
bool TerminationRequested();

// Forgets an earlier request (tests).
void ClearTerminationRequest();
