// The program's entry: the door session's start-up, then the run the command line asks
// for, with the caller's line on the port it names. Every early end arrives here as an
// exception, so whatever ended the run the local terminal is put back, the runtime error
// report is shown and what the caller was last sent still reaches the line. A crash
// signal restores the terminal from its handler.
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "door/door.h"
#include "door/output.h"
#include "door/startup.h"
#include "platform/archive/archive_reader.h"
#include "platform/archive/unar_reader.h"
#include "platform/dos/dos.h"
#include "platform/fs/file_replacer.h"
#include "platform/fs/real_file_system.h"
#include "platform/line/fossil_port.h"
#include "platform/line/host_line.h"
#include "platform/line/poll_waiter.h"
#include "platform/process/clock.h"
#include "platform/process/environment.h"
#include "platform/process/exit_code.h"
#include "platform/process/process_runner.h"
#include "platform/process/signals.h"
#include "platform/term/real_keyboard.h"
#include "platform/term/real_terminal.h"
#include "platform/term/terminal_restore.h"
#include "screen/console.h"
#include "upload/board_keys.h"
#include "upload/check_config.h"
#include "upload/command_line.h"
#include "upload/configuration.h"
#include "upload/door_parameters.h"
#include "upload/drop_file.h"
#include "upload/filing_line_wait.h"
#include "upload/line_environment.h"
#include "upload/program_entry.h"
#include "upload/result_file.h"
#include "upload/scanner_choice.h"
#include "upload/text_helpers.h"

namespace {

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

// A line that cannot be opened is no carrier: the operator is told which device and why,
// and the first poll ends the run.
void OpenCallersLine(Door& door, HostLine& caller, PollWaiter& waiter, uint8_t port) {
  const std::string problem = caller.OpenPort(port);
  if (!problem.empty()) WriteLocalLine(door, problem);
  waiter.WatchLine(caller.LineReadFd(), caller.LinePollsCarrier());
}

int RunDoor(const CommandLine& line, const StopRequest& stop) {
  RealEnvironment process_environment;
  // A drop file's line is put over FOSSIL_COM<n> before the line opens.
  LineEnvironment environment(process_environment);
  // On a stdio line the caller has standard input and output: the local screen moves to
  // standard error and there is no local keyboard. That is settled before a drop file is
  // read, by parameter 5's port.
  const DoorParameters given = NameParameters(line);
  const bool stdio_line = !given.upload_dir.empty() && FossilPortIsStdio(environment, given.port);
  const std::string terminal_type = environment.Get("TERM");
  RealClock clock(&stop);
  RealTerminal terminal(stdio_line ? kStandardError : kStandardOutput, terminal_type);
  RealKeyboard keyboard(stdio_line ? -1 : kStandardInput, terminal_type);
  Console console(terminal, keyboard, clock);
  HostLine caller(environment, clock, stop);
  PollWaiter waiter(-1, keyboard.fd(), stop.WakeFd());
  RealFileSystem file_system;
  Dos dos(file_system);
  FilingLineWait line_wait;
  Door door{{DoorSession{}, clock, caller, console, waiter, stop, &line_wait}, environment, dos};
  RealProcessRunner runner(clock);
  UnarReader other_formats(runner);
  RealArchiveReader archives(file_system, clock, {}, &other_formats);
  RunReport report;
  const ScannerFactory scanners = [&](const ScanSection& scan) {
    return ChooseScanner(scan, clock, runner, stop.WakeFd());
  };
  BoardContent content;
  const ContentFactory contents = [&](const Config& config, const DoorParameters& settled) {
    content = OpenBoardContent(file_system, archives, config, settled);
    return content.checks;
  };
  // The command line with the configuration's [board] keys, once it is read.
  CommandLine run_line = line;
  const int exit_code = RunToEnd(door.session, door.console, [&] {
    SessionStartUp(door);
    // Read once, before the drop file a key may name. A mistake in it ends the run in
    // RunProgram, with the caller's line open to be told, before anything is touched.
    LoadedConfig loaded;
    if (!given.upload_dir.empty()) {
      loaded = LoadConfig(door.environment, door.dos.fs());
      if (loaded.error.empty()) run_line = WithBoardKeys(line, loaded.config.board, environment);
    }
    std::optional<DropFile> drop;
    if (!given.upload_dir.empty() && !run_line.drop_file.empty()) {
      drop = ReadDropFile(door.dos, door.console, run_line.drop_file);
    }
    const DropFile* dropped = drop ? &*drop : nullptr;
    // The run's port, the drop file's where it names one.
    const DoorParameters parameters = NameParameters(run_line, dropped);
    if (drop) {
      // The descriptor the drop file names is the line of the port, unless the sysop
      // named that port's line in the environment: a door on standard input and output
      // may be given a drop file whose handle is not this process's.
      const std::string variable = "FOSSIL_COM" + std::to_string(parameters.port + 1);
      if (!drop->line.empty() && environment.Get(variable).empty()) {
        environment.Set(variable, drop->line);
      }
    }
    if (!parameters.upload_dir.empty()) OpenCallersLine(door, caller, waiter, parameters.port);
    RunProgram(door, line_wait, archives, parameters, loaded, &report, dropped, scanners, contents);
  });
  // However the run ended (a stop signal, a lost carrier, a runtime error), the board
  // gets what it did.
  if (!run_line.result_file.empty()) {
    RealFileReplacer replacer;
    const std::string problem = WriteResultFile(replacer, run_line.result_file, report, exit_code);
    if (!problem.empty()) WriteLocalLine(door, problem);
  }
  FlushConsole(console);
  return exit_code;
}

// The door's release as both banners show it ("Tamberlo v0.83"), then the package's
// version, so the shell and the node's screen agree.
const std::string kVersionLine = std::string(kClosingBanner.substr(0, kClosingBanner.find('\r'))) +
                                 " (package " TAMBERLO_VERSION ")\n";

// For a sysop at a shell: the configuration read as a run would, and what it would do.
int CheckConfig() {
  RealEnvironment environment;
  RealFileSystem file_system;
  const LoadedConfig loaded = LoadConfig(environment, file_system);
  if (!loaded.error.empty()) {
    std::cout << "tamberlo: " << loaded.error << "\n";
    return ExitStatus(ExitCode::kBadConfiguration);
  }
  RealClock clock;
  RealProcessRunner runner(clock);
  std::cout << ConfigReport(loaded, environment, ChooseScanner(loaded.config.scan, clock, runner));
  return ExitStatus(ExitCode::kNormal);
}

}  // namespace

int main(int argc, char** argv) {
  // The version and the usage are for a sysop at a shell: no session, no screen.
  switch (ReadRequest(argc, argv)) {
    case CommandLineRequest::kVersion:
      std::cout << kVersionLine;
      return ExitStatus(ExitCode::kNormal);
    case CommandLineRequest::kHelp:
      std::cout << kVersionLine << kUsage;
      return ExitStatus(ExitCode::kNormal);
    case CommandLineRequest::kCheckConfig:
      return CheckConfig();
    case CommandLineRequest::kRun:
      break;
  }
  SignalStopRequest stop;
  RestoreTerminalOnCrash();
  int exit_code;
  try {
    exit_code = RunDoor(ReadCommandLine(argc, argv), stop);
  } catch (...) {  // before the door stands or after it has gone: no screen to tell
    exit_code = ExitStatus(ExitCode::kInternalFailure);
  }
  RestoreTerminal();
  return exit_code;
}
