// What the session and filing benchmarks run on: the caller's line as a pty, a reader
// that takes whatever the node sends to it, and the door as a node runs it, on that line
// through the host driver, with the real clock and idle wait, in remote mode with time to
// spare; its local screen keeps the screen model and sends the bytes nowhere.
#pragma once

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "door/door.h"
#include "door/session.h"
#include "platform/dos/dos.h"
#include "platform/fs/real_file_system.h"
#include "platform/line/host_line.h"
#include "platform/line/poll_waiter.h"
#include "platform/process/clock.h"
#include "platform/process/environment.h"
#include "platform/term/keyboard.h"
#include "platform/term/terminal.h"
#include "screen/console.h"
#include "tests/fakes/fake_environment.h"
#include "tests/fakes/fake_keyboard.h"
#include "tests/fakes/fake_stop_request.h"
#include "upload/filing_line_wait.h"

// A pty standing for the caller's modem, in raw mode: the benchmark holds the master, the
// node opens the slave by its path. No pty ends the benchmark.
class BenchLine {
 public:
  BenchLine() {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
      std::perror("openpty");
      std::exit(1);
    }
    struct termios raw {};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    path = ttyname(slave);
  }
  // The slave closes first, so a drain still reading sees the line end.
  ~BenchLine() {
    close(slave);
    Drained();
    close(master);
  }
  BenchLine(const BenchLine&) = delete;
  BenchLine& operator=(const BenchLine&) = delete;

  // Takes whatever the node sends in a thread of its own, so its writes never wait,
  // until total bytes have come (total < 0: until the line ends).
  void Drain(long total = -1) {
    drain_ = std::thread([this, total] {
      char buffer[65536];
      while (total < 0 || drained_ < total) {
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        drained_ += n;
      }
    });
  }
  // Waits for the drain to end; the bytes it took.
  long Drained() {
    if (drain_.joinable()) drain_.join();
    return drained_;
  }

  int master = -1;
  int slave = -1;
  std::string path;

 private:
  long drained_ = 0;
  std::thread drain_;
};

class DiscardingTerminal : public Terminal {
 public:
  bool IsTerminal() const override { return false; }
  void Write(std::string_view) override {}
  const TerminalCodes& Codes() const override { return codes_; }

 private:
  TerminalCodes codes_;
};

struct BenchDoor {
  // The DOS layer on the host's files, or on the given file system.
  explicit BenchDoor(const std::string& line_path) { Start(line_path); }
  BenchDoor(const std::string& line_path, FileSystem& disk) : dos{disk} { Start(line_path); }

  FakeEnvironment environment;
  FakeStopRequest stop;
  RealClock clock;
  HostLine line{environment, clock, stop};
  DiscardingTerminal terminal;
  FakeKeyboard keyboard;
  Console console{terminal, keyboard, clock};
  PollWaiter waiter{-1, -1};
  RealFileSystem file_system;
  Dos dos{file_system};
  FilingLineWait line_wait;
  Door door{{DoorSession{}, clock, line, console, waiter, stop, &line_wait}, environment, dos};
  std::string problem;  // why the line could not be opened; empty when it is open

 private:
  void Start(const std::string& line_path) {
    environment.values["FOSSIL_COM1"] = line_path;
    SetSessionDefaults(door.session);
    door.session.LocalMode = false;
    door.session.MinutesLeft = 10000;
    door.session.InactivityLimit = 100;
    problem = line.OpenPort(0);
    waiter.WatchLine(line.LineReadFd(), line.LinePollsCarrier());
  }
};
