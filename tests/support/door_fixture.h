// A door built on fakes: a scripted line, a typed keyboard, a hand-set clock and an
// in-memory disk (or the host's files). Starts as start-up leaves the session; GoRemote
// gives the upload run's settings.
#pragma once

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "door/door.h"
#include "door/session.h"
#include "platform/dos/dos.h"
#include "platform/fs/real_file_system.h"
#include "platform/line/input_waiter.h"
#include "platform/line/line.h"
#include "platform/process/clock.h"
#include "platform/process/environment.h"
#include "platform/process/program_end.h"
#include "platform/term/keyboard.h"
#include "platform/term/terminal.h"
#include "screen/console.h"
#include "tests/fakes/fake_archive_reader.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_environment.h"
#include "tests/fakes/fake_file_system.h"
#include "tests/fakes/fake_input_waiter.h"
#include "tests/fakes/fake_keyboard.h"
#include "tests/fakes/fake_line.h"
#include "tests/fakes/fake_stop_request.h"
#include "tests/fakes/fake_terminal.h"
#include "upload/filing_line_wait.h"

// The key wait's idle service on the fake clock, with things that happen at given
// milliseconds of the monotonic clock (a key typed, the carrier dropped). Like the real
// wait, it ends early when one of them happens.
struct ScriptedWaiter : FakeInputWaiter {
  explicit ScriptedWaiter(FakeClock& clock) : FakeInputWaiter(clock), clock(clock) {}
  struct Event {
    int64_t at_ms;
    std::function<void()> happen;
  };
  FakeClock& clock;
  std::deque<Event> script;  // in time order
  void WaitForInput(int max_ms) override {
    waits.push_back(max_ms);
    int64_t slept = max_ms;
    if (!script.empty())
      slept = std::clamp<int64_t>(script.front().at_ms - clock.monotonic_ms, 0, max_ms);
    clock.AdvanceMs(slept);
    while (!script.empty() && clock.monotonic_ms >= script.front().at_ms) {
      script.front().happen();
      script.pop_front();
    }
  }
};

struct DoorFixture {
  // The door's DOS layer on the in-memory disk, file_system.
  DoorFixture() { SetSessionDefaults(door.session); }
  // On another disk: a RealFileSystem for the host's files, or a test's own.
  explicit DoorFixture(FileSystem& disk) : dos{disk} { SetSessionDefaults(door.session); }
  // With a local screen and keyboard of the caller's choosing (a real terminal).
  DoorFixture(Terminal& screen, Keyboard& keys) : console{screen, keys, clock} {
    SetSessionDefaults(door.session);
  }
  // The DOS layer on the host's files changes the process's directory; the next test
  // starts where this one did.
  ~DoorFixture() {
    std::error_code ignored;
    std::filesystem::current_path(working_dir, ignored);
  }
  DoorFixture(const DoorFixture&) = delete;
  DoorFixture& operator=(const DoorFixture&) = delete;

  std::filesystem::path working_dir = [] {
    std::error_code ignored;
    return std::filesystem::current_path(ignored);
  }();
  FakeClock clock;
  FakeLine line;
  FakeTerminal terminal;
  FakeKeyboard keyboard;
  Console console{terminal, keyboard, clock};
  ScriptedWaiter waiter{clock};
  FakeEnvironment environment;
  FakeFileSystem file_system;
  Dos dos{file_system};
  FakeStopRequest stop;
  FilingLineWait line_wait;  // the door's line wait listener
  Door door{{DoorSession{}, clock, line, console, waiter, stop, &line_wait}, environment, dos};
  FakeArchiveReader archives;  // for the filing run: every upload is no archive unless set

  // The description pass's answer for every file, typed ahead at the local keyboard,
  // which counts as the caller's.
  static constexpr std::string_view kAnswer = "Typed by the caller";
  void AnswerEveryPrompt(int prompts = 20) {
    for (int i = 0; i < prompts; ++i) keyboard.Type(std::string(kAnswer) + "\r");
  }

  // Remote on the first port with 5 minutes and an inactivity limit of 3, the marks at
  // the clock's time so the next poll makes no tick.
  void GoRemote() {
    door.session.MinutesLeft = 5;
    door.session.LocalMode = false;
    door.session.InactivityLimit = 3;
    door.session.ComPort = 0;
    SettleMarks();
  }
  void SettleMarks() {
    door.session.LastMinuteMark = static_cast<uint16_t>(clock.time.hour * 60 + clock.time.minute);
    door.session.LastFiveSecondMark =
        static_cast<uint16_t>((clock.time.minute * 60 + clock.time.second) / 5);
  }
  // The caller types these bytes on the line.
  void CallerTypes(std::string_view bytes) {
    for (char c : bytes) line.input.push_back(static_cast<uint8_t>(c));
  }
  // The operator types these bytes at the local keyboard (0 then a scan code for an
  // extended key).
  void OperatorTypes(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) keyboard.typed.push_back(b);
  }
  // Runs happen when the monotonic clock has moved on by after_ms from now.
  void Later(int64_t after_ms, std::function<void()> happen) {
    waiter.script.push_back({clock.monotonic_ms + after_ms, std::move(happen)});
  }
  // What went to standard output, byte for byte.
  const std::string& Shown() const { return terminal.written; }
  // Row of the local screen, trailing spaces cut.
  std::string Row(int row) const {
    std::string text;
    for (int column = 1; column <= kScreenColumns; ++column)
      text += static_cast<char>(console.screen.at(column, row).character);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  // How many calls of this name the door made of the line (see FakeLine).
  int Calls(std::string_view name) const { return line.Count(name); }
};

// Whether the call ends the program with the runtime error of this number at this site.
inline bool EndsWithRuntimeError(const std::function<void()>& run, int error, CodeSite site) {
  try {
    run();
  } catch (const RuntimeError& failure) {
    return failure.error == error && failure.site.segment == site.segment &&
           failure.site.offset == site.offset;
  }
  return false;
}

// The exit code the call ends the program with; -1 when it returns.
inline int EndCode(const std::function<void()>& run) {
  try {
    run();
  } catch (const ProgramEnd& end) {
    return ExitStatus(end.exit_code);
  }
  return -1;
}
