#include "door/door.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/fossil.h"
#include "platform/input_waiter.h"
#include "platform/program_end.h"
#include "platform/real_keyboard.h"
#include "platform/real_terminal.h"
#include "screen/console.h"
#include "upload/command_line.h"
#include "upload/program_entry.h"

namespace {

// Placeholder: nothing waits for the caller yet; the session work wires in the real one.
class NoInputWaiter : public InputWaiter {
 public:
  void WaitForInput(int) override {}
};

int Run(Door& door, const CommandLine& line) {
  try {
    SetSessionDefaults(door.session);  // the session work replaces this by its start-up
    RunProgram(door, line);
    return 0;
  } catch (const ProgramEnd& end) {
    return end.exit_code;
  } catch (const RuntimeError& failure) {
    WriteStdout(door.console, RuntimeErrorReport(failure));
    return failure.error;
  }
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line = ReadCommandLine(argc, argv);
  RealClock clock;
  RealTerminal terminal(1);  // standard output
  RealKeyboard keyboard(0);  // standard input
  Console console(terminal, keyboard, clock);
  FakeFossil fossil;  // placeholder: the serial line is wired in by the session work
  NoInputWaiter waiter;
  RealEnvironment environment;
  RealFileSystem file_system;
  Dos dos(file_system);
  Door door{DoorSession{}, clock, fossil, console, waiter, environment, dos};
  int exit_code = Run(door, line);
  FlushConsole(console);
  return exit_code;
}
