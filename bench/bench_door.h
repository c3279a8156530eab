// The door as a node runs it, on a given caller's line (a pty path) through the host
// driver, with the real clock and idle wait, in remote mode with time to spare; its local
// screen keeps the screen model and sends the bytes nowhere. What the session
// benchmarks measure.
#pragma once

#include <string>
#include <string_view>

#include "door/door.h"
#include "door/session.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/host_fossil.h"
#include "platform/keyboard.h"
#include "platform/poll_waiter.h"
#include "platform/terminal.h"
#include "screen/console.h"

class DiscardingTerminal : public Terminal {
 public:
  bool IsTerminal() const override { return false; }
  void Write(std::string_view) override {}
  const TerminalCodes& Codes() const override { return codes_; }

 private:
  TerminalCodes codes_;
};

struct BenchDoor {
  explicit BenchDoor(const std::string& line_path) {
    environment.values["FOSSIL_COM1"] = line_path;
    SetSessionDefaults(door.session);
    door.session.LocalMode = false;
    door.session.MinutesLeft = 10000;
    door.session.InactivityLimit = 100;
    problem = fossil.OpenPort(0);
    waiter.WatchLine(fossil.LineReadFd());
  }

  FakeEnvironment environment;
  RealClock clock;
  HostFossil fossil{environment};
  DiscardingTerminal terminal;
  FakeKeyboard keyboard;
  Console console{terminal, keyboard, clock};
  PollWaiter waiter{-1, -1};
  RealFileSystem file_system;
  Dos dos{file_system};
  Door door{DoorSession{}, clock, fossil, console, waiter, environment, dos};
  std::string problem;  // why the line could not be opened; empty when it is open
};
