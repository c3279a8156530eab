/*
 * Keeps one process-wide record of saved line modes and screen reset strings, and writes it back
 * on request, at exit or on a crash signal. The Remember functions fill a slot and arm the record.
 * RestoreTerminal disarms it before restoring, so a second call does nothing until something is
 * remembered again. RestoreLineMode puts back a single descriptor and frees its slot, leaving the
 * rest armed.
 */
#include "platform/term/terminal_restore.h"

#include <errno.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Fixed slots, so that restoring needs no allocation inside a signal handler.
constexpr int kSlots = 4;
constexpr size_t kResetTextMax = 128;

struct SavedMode {
  int fd = -1;
  termios mode{};
};

struct ResetText {
  int fd = -1;
  char text[kResetTextMax]{};
  size_t size = 0;
};

struct Saved {
  SavedMode modes[kSlots];
  ResetText resets[kSlots];
  std::atomic<bool> armed{false};
  std::atomic<bool> at_exit{false};
};

// Initialised at compile time, so the slots are valid before any constructor runs.
constinit Saved saved_state;

Saved& State() { return saved_state; }

void WriteAll(int fd, const char* text, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, text, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    size -= static_cast<size_t>(n);
  }
}

void Arm() {
  Saved& s = State();
  if (!s.at_exit.exchange(true)) std::atexit(RestoreTerminal);
  s.armed = true;
}

extern "C" void RestoreAndDie(int signal_number) {
  RestoreTerminal();
  // The handler was reset on entry and the signal is not held: this ends the process.
  raise(signal_number);
}

}  // namespace

void RestoreTerminalOnCrash() {
  struct sigaction action {};
  action.sa_handler = RestoreAndDie;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT})
    sigaction(signal_number, &action, nullptr);
}

void RestoreTerminal() {
  Saved& s = State();
  if (!s.armed.exchange(false)) return;
  for (const ResetText& r : s.resets)
    if (r.fd >= 0) WriteAll(r.fd, r.text, r.size);
  for (const SavedMode& m : s.modes)
    if (m.fd >= 0) tcsetattr(m.fd, TCSANOW, &m.mode);
}

void RememberTerminalReset(int fd, std::string_view reset_text) {
  Saved& s = State();
  // Reset slots are never freed and fill from the front, so a later text for the same fd replaces
  // its earlier one.
  for (ResetText& r : s.resets) {
    if (r.fd != -1 && r.fd != fd) continue;
    r.size = reset_text.size() < kResetTextMax ? reset_text.size() : kResetTextMax;
    std::memcpy(r.text, reset_text.data(), r.size);
    r.fd = fd;
    Arm();
    return;
  }
}

bool RememberLineMode(int fd) {
  termios mode{};
  if (tcgetattr(fd, &mode) != 0) return false;
  Saved& s = State();
  for (SavedMode& m : s.modes) {
    if (m.fd == fd) {  // already changed once: the first mode is the one to restore
      Arm();
      return true;
    }
  }
  // A separate pass, because RestoreLineMode leaves gaps: fd's own slot may lie behind a free one.
  for (SavedMode& m : s.modes) {
    if (m.fd != -1) continue;
    m.mode = mode;
    m.fd = fd;
    Arm();
    return true;
  }
  // Every slot holds another descriptor, so the mode could not be put back later.
  return false;
}

void RestoreLineMode(int fd) {
  for (SavedMode& m : State().modes) {
    if (m.fd != fd) continue;
    tcsetattr(fd, TCSANOW, &m.mode);
    m.fd = -1;
  }
}
