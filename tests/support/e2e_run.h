// End-to-end runs of build/tamberlo as the board starts it: its parameters, a working
// directory (a board tree in a fresh temporary directory), the caller's line on a pty or a
// socket whose far end the test plays, its clock driven by libfaketime, standard output
// and standard error taken in full, and a hard time limit after which the run is killed
// and counts as hung.
//
// Run(spec) serves a run to its end. A test that plays the caller step by step starts a
// DoorProcess instead, and Awaits, Types and Hangs up before it Waits.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "door/startup.h"
#include "records/file_list_record.h"
#include "tests/support/board_tree.h"
#include "upload/command_line.h"

namespace e2e {

namespace fs = std::filesystem;

inline constexpr const char* kFakeTime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// What the session's start-up shows on the local screen before the run: an empty row and
// its banner.
inline const std::string kStartUp = "\r\n" + std::string(kStartBanner) + "\r\n";

// The sanitizer build: its allocator reports and aborts rather than throw, and it cannot
// run under an address space limit.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
inline constexpr bool kSanitizedBuild = __has_feature(address_sanitizer);
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// The texts joined (a plain chain of + trips a false warning of this compiler).
template <typename... Parts>
std::string Cat(const Parts&... parts) {
  std::string text;
  ((text += parts), ...);
  return text;
}

enum class LineKind {
  kPty,     // FOSSIL_COM1 names a pty
  kFd,      // fd:3, a socket
  kTelnet,  // telnet:3, a socket speaking telnet
  kStdio,   // stdio: a socket as standard input and output; the local screen on stderr
  // telnet:3, a loopback TCP connection from the system's telnet client, which runs on a
  // pty of its own: the line is the client's terminal, what it shows and what is typed.
  kTelnetClient,
  kTcp,  // tcp:127.0.0.1:PORT, where the test listens and takes the program's connection
};

struct RunSpec {
  std::vector<std::string> args;  // the parameters; none: started without any
  fs::path cwd;
  // Added to the environment; FOSSIL_COM1 given here overrides the line's.
  std::map<std::string, std::string> env;
  LineKind line = LineKind::kPty;
  std::string faketime = "@1992-04-05 10:15:00";  // empty: the real clock
  // The clock is read from this file, anew at every reading, instead of from `faketime`,
  // which is its first content: DoorProcess::SetClock changes it while the program runs.
  // Only a frozen time ("1992-04-05 10:16:00", "1992-04-05 10:16:04.99").
  fs::path faketime_file;
  // Every request to lock this file (fcntl F_OFD_SETLK or F_OFD_SETLKW, not an unlock)
  // stops before the kernel sees it, until the test lets it go
  // (DoorProcess::AwaitLockRequest); Wait lets the rest go. Empty: none stops.
  fs::path hold_locks_of;
  // Answers each "Enter the description for NAME" prompt once its "=>" has arrived: the
  // text typed for NAME (a CR is added); nothing is typed for nullopt or when unset.
  std::function<std::optional<std::string>(const std::string& name)> describe;
  // Typed again and again for as long as the run lasts.
  std::string flood;
  // Standard input and output on a pty of their own (the local screen a terminal),
  // instead of /dev/null and a pipe.
  bool terminal = false;
  int timeout_ms = 20000;
  // Run as this user (root only); -1: as ourselves.
  int uid = -1;
  // The program to run; empty: the one built, in TAMBERLO_BIN_DIR.
  fs::path program;
  // The program's address space limit in bytes (RLIMIT_AS); 0: none.
  uint64_t address_space_limit = 0;
  // Every call of this system call (SYS_pread64, ...) at a file offset (its fourth
  // argument) from failing_offset on fails with EIO, as on a failing disk (a seccomp
  // filter); -1: none. The loader's reads of libraries lie below any large offset.
  long failing_syscall = -1;
  uint64_t failing_offset = 0;
  // Called as output arrives; may signal the process.
  std::function<void(pid_t pid, const std::string& out, const std::string& line)> watch;
  // Called on every pass of the loop that serves the run, at most poll_ms apart.
  std::function<void(pid_t pid)> tick;
  int poll_ms = 10;
  // Ends the program with SIGKILL at a system call: "before rename 3", "after pwrite 1",
  // "after rename 1 FOO.ZIP" (renames to that name only), "after pwrite 2 USER.LST" (writes
  // of that file only); see tests/preload/kill_point.cc.
  std::string kill_at;
  // One system call fails with an errno, without being made: "statx 1 ENOSPC SYSOP.LOG"
  // (the first statx of SYSOP.LOG), "rename 1 EINTR", "close 2 EINTR" (closed, then
  // reported interrupted, as Linux does); see tests/preload/kill_point.cc.
  std::string fail_at;
  // renameat2 refuses RENAME_NOREPLACE (EINVAL), as on GlusterFS: moves are a link and an
  // unlink (tests/preload/kill_point.cc).
  bool no_rename_noreplace = false;
};

struct RunResult {
  bool hung = false;   // killed at the time limit
  int exit_code = -1;  // -1 when ended by a signal
  int signal = 0;      // the signal that ended it
  std::string out;     // standard output (the local screen)
  std::string err;     // standard error
  std::string line;    // what the caller's line received
  // The local terminal's modes before the run and after it (RunSpec::terminal).
  std::string modes_before, modes_after;
};

// The program running. Every call serves the run meanwhile: it takes what arrives on the
// line and the outputs, answers prompts (RunSpec::describe), floods, watches and ticks.
class DoorProcess {
 public:
  explicit DoorProcess(const RunSpec& spec);  // starts the program
  ~DoorProcess();                             // kills it if it still runs
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  // Serves the run until text has arrived on the line after what earlier calls matched;
  // false when the run ended or the time limit passed first.
  bool Await(const std::string& text);
  // The caller types bytes on the line.
  void Type(const std::string& bytes);
  // The caller hangs up: the test's end of the line closes.
  void Hangup();
  // The board signals the program.
  void Signal(int signal_number);
  // Serves the run to its end, killing it at the time limit.
  const RunResult& Wait();
  // Sets the program's clock (RunSpec::faketime_file) to a frozen time; its next reading
  // shows it.
  void SetClock(const std::string& time);
  // Sets the clock as SetClock does, then serves the run until the program has read the
  // clock file `readings` times since (libfaketime opens it at every reading of the wall
  // clock), so a loop that reads it fewer times a pass has acted on the new time; false
  // when the run ended first. A key wait reads it twice a pass. A node asleep in a key
  // wait looks at the clock only at the next five-second mark: a clock standing just
  // before one ("10:15:04.99") wakes it at once.
  bool StepClock(const std::string& time, int readings = kReadingsOfAStep);
  static constexpr int kReadingsOfAStep = 8;
  // Serves the run until the program has read the clock file `readings` times from now:
  // after a prompt, it is then in its key wait. False when the run ended first.
  bool AwaitClockReadings(int readings = kReadingsOfAStep);
  // Serves the run until it asks to lock RunSpec::hold_locks_of and holds that request;
  // false when the run ended first.
  bool AwaitLockRequest();
  // Lets the held lock request go on to the kernel.
  void LetLockRequestGo();

 private:
  void Serve();                     // one pass: waits at most poll_ms for something to happen
  std::string StartTelnetClient();  // returns the line's value for the program
  void Finish(int status);          // takes what was still under way when it ended
  void TakeLockRequest();           // holds the request the program made, or lets it go
  void CountClockReadings();        // takes the clock file's opens that inotify reports
  RunSpec spec_;
  RunResult result_;
  pid_t pid_ = -1;
  pid_t client_ = -1;    // the telnet client (kTelnetClient)
  int listener_ = -1;    // kTcp: where the program connects, until it has
  int line_ = -1;        // our end of the caller's line
  int line_slave_ = -1;  // a pty line's other end, held so reading ours never fails early
  int out_ = -1, err_ = -1;
  int terminal_ = -1;  // the local terminal's slave (RunSpec::terminal)
  int64_t deadline_ms_ = 0;
  size_t awaited_to_ = 0;  // line bytes that earlier Awaits used up
  size_t prompts_to_ = 0;  // line bytes searched for prompts
  bool ended_ = false;
  int clock_reads_ = -1;    // inotify on RunSpec::faketime_file's directory: its opens
  int clock_readings_ = 0;  // opens of the clock file seen since the last step
  int lock_requests_ = -1;  // the seccomp listener (RunSpec::hold_locks_of)
  std::optional<uint64_t> held_request_;  // its id
  bool let_locks_go_ = false;             // set by Wait
};

RunResult Run(const RunSpec& spec);

// The parameters of a command line, without the program's name.
std::vector<std::string> Parameters(const CommandLine& line);
// What a run of the board is given, its prompts answered with AnswerFor.
RunSpec BoardRun(const BoardTree& board);
std::string AnswerFor(const std::string& name);  // "About NAME"

// Record n of a database's bytes; a part of a record at the end is read padded with zeros.
FileListRecord RecordAt(const std::string& database, size_t n);
// The names of the board's database's whole records, in order.
std::vector<std::string> RecordNames(const BoardTree& board);
// Names of the plain files in a directory, sorted.
std::vector<std::string> FilesIn(const fs::path& dir);

// What a board holds before a run, to check afterwards that the run lost nothing.
struct Snapshot {
  std::vector<std::string> uploads;  // names in the upload directory
  std::vector<std::string> area;     // names in the file area, the database included
  std::string database;
};
Snapshot Take(const BoardTree& board);
// Every upload is still in the upload directory or in the area (names compared in upper
// case); every file the run moved into the area has a record; the database holds whole
// records only, and those it held before are still there (only descriptions may change).
void ExpectNothingLost(const BoardTree& board, const Snapshot& before);

}  // namespace e2e
