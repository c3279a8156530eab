#include "platform/process/signals.h"

#include <signal.h>

namespace {

volatile sig_atomic_t termination_requested = 0;

extern "C" void NoteTermination(int) { termination_requested = 1; }

void Handle(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Restart file operations; poll() and sleeps still return early, so the wait notices.
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void InstallSignalHandlers() {
  Handle(SIGTERM, NoteTermination);
  Handle(SIGHUP, NoteTermination);
  Handle(SIGPIPE, SIG_IGN);
}

bool TerminationRequested() { return termination_requested != 0; }

void ClearTerminationRequest() { termination_requested = 0; }
