// Running the built door as the board does: the binary started in a board tree with its
// parameters and environment, a caller's line that the test holds the other side of,
// and libfaketime for its clock. Standard output and standard error go to files the test
// reads afterwards. Shared by the end-to-end tests and whoever needs the binary live.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "tests/board_tree.h"
#include "upload/command_line.h"

namespace e2e {

inline constexpr const char* kFakeTime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

inline int64_t NowMs() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A pty whose master the test holds as the caller's modem; the door opens the slave.
struct CallerPty {
  int master = -1;
  std::string slave_path;
  CallerPty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slave_path = ptsname(master);
  }
  // The caller hangs up.
  void Hangup() {
    if (master >= 0) close(master);
    master = -1;
  }
  ~CallerPty() { Hangup(); }
  CallerPty(const CallerPty&) = delete;
  CallerPty& operator=(const CallerPty&) = delete;
};

// A connected socket pair: one end for the door, the other for the test.
struct SocketLine {
  int door = -1;
  int caller = -1;
  SocketLine();
  ~SocketLine() {
    if (door >= 0) close(door);
    if (caller >= 0) close(caller);
  }
  SocketLine(const SocketLine&) = delete;
  SocketLine& operator=(const SocketLine&) = delete;
};

struct DoorOptions {
  std::vector<std::string> parameters;  // none: started without parameters
  std::map<std::string, std::string> environment;
  std::string directory;  // the board's current directory
  std::string fake_time = "@1992-04-05 10:15:30";
  std::map<int, int> descriptors;  // the door's descriptor -> the test's, passed open
};

inline std::vector<std::string> Parameters(const CommandLine& line) {
  return {line.params.begin() + 1, line.params.end()};
}

// The door as a child process. Its standard input is a pipe the test holds, so the
// local keyboard stays quiet without reading end-of-file, unless descriptors give 0.
class DoorProcess {
 public:
  DoorProcess() = default;
  ~DoorProcess();
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  void Start(const DoorOptions& options);
  // Waits up to timeout_ms for the exit (killing the door after that); the exit code, or
  // -1 when it had to be killed.
  int Wait(int timeout_ms = 20000);
  bool Exited();  // without waiting
  std::string Stdout() const { return ReadFileBytes(stdout_path_); }
  std::string Stderr() const { return ReadFileBytes(stderr_path_); }

 private:
  pid_t pid_ = -1;
  int keyboard_ = -1;
  int exit_code_ = -1;
  std::string stdout_path_;
  std::string stderr_path_;
};

// Everything that arrives on fd until until has arrived (or timeout_ms pass without).
std::string ReadUntil(int fd, const std::string& until, int timeout_ms = 10000);
// Everything that arrives on fd until the door has exited and the line is drained.
std::string ReadUntilExit(int fd, DoorProcess& door, int timeout_ms = 20000);
void WriteAll(int fd, const std::string& bytes);

}  // namespace e2e
