// The process service: one outside program run to its end, with a fixed argument vector
// (no shell), a minimal environment, its own working directory and process group, and
// limits on its output, file sizes, CPU, memory and wall-clock time. RealProcessRunner
// forks and execs; tests/fakes has a fake that records what it was asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Clock;

struct ProcessLimits {
  uint64_t file_bytes = uint64_t{64} << 20;    // RLIMIT_FSIZE
  uint64_t address_bytes = uint64_t{1} << 30;  // RLIMIT_AS
  int64_t cpu_seconds = 30;                    // RLIMIT_CPU
  int64_t milliseconds = 30'000;               // on the clock's monotonic time
  size_t output_bytes = 4 << 20;               // of standard output kept
};

struct ProcessRequest {
  std::string program;            // an absolute path, never looked up in PATH
  std::vector<std::string> args;  // argv[1] on
  std::string directory;          // the working directory
  bool capture_output = false;    // standard output to a pipe; else /dev/null
  ProcessLimits limits;
  // Once this descriptor is readable (a stop request's, StopRequest::WakeFd) the program is
  // killed with its process group; -1: none.
  int wake_fd = -1;
};

enum class ProcessEnd : uint8_t {
  kNotStarted,  // the program is missing or could not be started
  kExited,      // exit_code holds its status
  kSignalled,   // ended by a signal (a limit of its own, such as the file size)
  kTimedOut,    // killed at the time limit, with its process group
  kOutputCut,   // killed when its output passed the cap
  kStopped,     // killed when the wake descriptor became readable
};

struct ProcessResult {
  ProcessEnd end = ProcessEnd::kNotStarted;
  int exit_code = -1;
  int signal = 0;
  std::string output;  // standard output, at most the cap
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // The program exists and may be executed.
  virtual bool Runnable(const std::string& program) = 0;
  virtual ProcessResult Run(const ProcessRequest& request) = 0;
};

class RealProcessRunner : public ProcessRunner {
 public:
  explicit RealProcessRunner(Clock& clock) : clock_(clock) {}
  bool Runnable(const std::string& program) override;
  ProcessResult Run(const ProcessRequest& request) override;

 private:
  Clock& clock_;
};
