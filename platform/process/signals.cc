#include "platform/process/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

// SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU and SIGVTALRM mean nothing to the run; their default
// action would kill it with the terminal left raw and the caller's answer lost, so they
// are taken as SIGTERM is.
constexpr int kStopSignals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT,  SIGUSR1,
                                SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM};

volatile sig_atomic_t stop_requested = 0;
// The write end of the wake pipe: one byte written makes its read end readable for good.
volatile sig_atomic_t wake_write = -1;

extern "C" void NoteStop(int) {
  const int saved_errno = errno;
  stop_requested = 1;
  const int fd = wake_write;
  if (fd >= 0) {
    const char byte = 1;
    ssize_t ignored = write(fd, &byte, 1);  // a full pipe is readable already
    (void)ignored;
  }
  errno = saved_errno;
}

void Handle(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Restart file operations; the waits watch the wake pipe, so they end at once.
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

SignalStopRequest::SignalStopRequest() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read_ = fds[0];
    wake_write = fds[1];
  }
  stop_requested = 0;
  for (int signal_number : kStopSignals) Handle(signal_number, NoteStop);
  Handle(SIGPIPE, SIG_IGN);
}

SignalStopRequest::~SignalStopRequest() {
  for (int signal_number : kStopSignals) Handle(signal_number, SIG_DFL);
  const int write_end = wake_write;
  wake_write = -1;
  if (write_end >= 0) close(write_end);
  if (wake_read_ >= 0) close(wake_read_);
}

bool SignalStopRequest::Requested() const { return stop_requested != 0; }

int SignalStopRequest::WakeFd() const { return wake_read_; }
