// End-to-end runs of build/tamberlo: a board tree in a fresh temporary directory, the
// caller's line on a pty whose far end the test plays, the clock driven by libfaketime,
// and a hard time limit after which the run is killed and counts as hung.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/board_tree.h"
#include "tests/e2e_support.h"
#include "upload/file_list_record.h"

namespace e2e {

namespace fs = std::filesystem;

// The texts joined (a plain chain of + trips a false warning of this compiler).
template <typename... Parts>
std::string Cat(const Parts&... parts) {
  std::string text;
  ((text += parts), ...);
  return text;
}

// Record n of a database's bytes; a part of a record at the end is read padded with zeros.
FileListRecord RecordAt(const std::string& database, size_t n);
// The names of the database file's whole records, in order.
std::vector<std::string> RecordNames(const fs::path& database);

// Names of the plain files in a directory, sorted.
std::vector<std::string> FilesIn(const fs::path& dir);

// The far end of the caller's line, played by the test: each step waits until `await`
// has arrived on the line (after what earlier steps matched), then types `send`.
struct CallerStep {
  std::string await;
  std::string send;
};

enum class LineKind {
  kPty,     // FOSSIL_COM1 names a pty
  kFd,      // fd:3, a socket
  kTelnet,  // telnet:3, a socket speaking telnet
};

struct RunSpec {
  std::vector<std::string> args;
  fs::path cwd;
  std::vector<std::string> env;  // NAME=value, added to the environment
  LineKind line = LineKind::kPty;
  std::string faketime = "@1992-04-05 10:15:00";
  std::vector<CallerStep> caller;
  // Answers each "Enter the description for NAME" prompt once its "=>" has arrived: the
  // text typed for NAME (a CR is added); nothing is typed for nullopt or when unset.
  std::function<std::optional<std::string>(const std::string& name)> describe;
  // Once the steps are done, typed again and again for as long as the run lasts.
  std::string flood;
  // Standard input and output on a pty of their own (the local screen a terminal),
  // instead of /dev/null and a pipe.
  bool terminal = false;
  int timeout_ms = 20000;
  // Run as this user (root only); -1: as ourselves.
  int uid = -1;
  // Called as output arrives; may signal the process.
  std::function<void(pid_t pid, const std::string& out, const std::string& line)> watch;
  // Called on every pass of the loop that serves the run, at most poll_ms apart.
  std::function<void(pid_t pid)> tick;
  int poll_ms = 10;
};

struct RunResult {
  bool hung = false;   // killed at the time limit
  int exit_code = -1;  // -1 when ended by a signal
  int signal = 0;      // the signal that ended it
  std::string out;     // standard output (the local screen)
  std::string line;    // what the caller's line received
  // The local terminal's modes before the run and after it (RunSpec::terminal).
  std::string modes_before, modes_after;
};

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

std::string BinDir();
RunResult Run(const RunSpec& spec);
// The spec of a run of the board, its prompts answered with "About NAME".
RunSpec BoardRun(const BoardTree& board);
std::string AnswerFor(const std::string& name);

}  // namespace e2e
