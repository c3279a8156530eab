// A door made of fakes for in-process runs: a fake clock, serial line, terminal,
// keyboard and environment, over the host file system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "door/door.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/fossil.h"
#include "platform/input_waiter.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "screen/console.h"

struct TestDoor {
  TestDoor() : working_dir(std::filesystem::current_path()) {}
  // The DOS layer changes the process's directory; the next test starts where this did.
  ~TestDoor() {
    std::error_code ignored;
    std::filesystem::current_path(working_dir, ignored);
  }

  std::filesystem::path working_dir;
  FakeClock clock;
  FakeFossil fossil;
  FakeTerminal terminal;
  FakeKeyboard keyboard;
  Console console{terminal, keyboard, clock};
  FakeInputWaiter waiter{clock};
  FakeEnvironment environment;
  RealFileSystem file_system;
  Dos dos{file_system};
  Door door{DoorSession{}, clock, fossil, console, waiter, environment, dos};

  // The description pass's answer for every file, typed ahead at the local keyboard,
  // which counts as the caller's.
  static constexpr std::string_view kAnswer = "Typed by the caller";
  void AnswerEveryPrompt(int prompts = 20) {
    for (int i = 0; i < prompts; ++i) keyboard.Type(std::string(kAnswer) + "\r");
  }
};
