/*
 * Turns the settings into one ProcessRequest, has the runner carry it out, and judges the result
 * in two stages: first how the process ended, then its exit code. Only a normal exit reaches the
 * code lists; the other ends return kUnscannable with a reason. RealProcessRunner reports exit
 * code 127 as kNotStarted, so listing 127 in either list has no effect with it.
 */
#include "platform/scan/command_scanner.h"

#include <algorithm>

namespace {

bool Among(const std::vector<int64_t>& codes, int code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The texts joined (a plain chain of + trips a false warning of this compiler).
template <typename... Parts>
std::string Cat(const Parts&... parts) {
  std::string text;
  ((text += parts), ...);
  return text;
}

// Rounded up: 1500 ms gives 2, and 1 ms gives 1 rather than 0.
std::string Seconds(int64_t ms) { return std::to_string((ms + 999) / 1000); }

}  // namespace

ScanResult CommandScanner::Scan(const std::string& host_path) {
  ProcessRequest request;
  request.program = settings_.program;
  request.args = settings_.arguments;
  request.args.push_back(host_path);
  request.directory.assign(1, '/');  // the scanner needs no directory of ours
  request.capture_output = true;
  request.wake_fd = settings_.wake_fd;
  request.limits.milliseconds = settings_.timeout_ms;
  // Rounded up to whole seconds, so a single-threaded scanner meets the wall-clock limit first;
  // one with several threads can use up its CPU time sooner and end as kSignalled.
  request.limits.cpu_seconds = std::max<int64_t>(1, (settings_.timeout_ms + 999) / 1000);
  request.limits.output_bytes = 64 * 1024;
  // A scanner unpacks archives into files of its own and loads its signatures.
  request.limits.file_bytes = uint64_t{1} << 30;
  request.limits.address_bytes = uint64_t{4} << 30;
  const ProcessResult result = runner_.Run(request);
  switch (result.end) {
    case ProcessEnd::kNotStarted:
      return {ScanVerdict::kUnscannable,
              ScanDetail(Cat(settings_.program, " could not be started"))};
    case ProcessEnd::kTimedOut:
      return {ScanVerdict::kUnscannable,
              Cat("the scanner did not end within ", Seconds(settings_.timeout_ms), " seconds")};
    case ProcessEnd::kSignalled:
      return {ScanVerdict::kUnscannable,
              Cat("the scanner ended by signal ", std::to_string(result.signal))};
    case ProcessEnd::kOutputCut:
      return {ScanVerdict::kUnscannable, "the scanner wrote more than 64 KiB"};
    case ProcessEnd::kStopped:
      return {ScanVerdict::kUnscannable, "the run was asked to end"};
    case ProcessEnd::kExited:
      break;
  }
  // Tested before found_codes, so a code in both lists counts as clean.
  if (Among(settings_.clean_codes, result.exit_code)) return {ScanVerdict::kClean, {}};
  if (Among(settings_.found_codes, result.exit_code)) {
    // Without a newline, find gives npos and the whole output is taken.
    const std::string first_line = result.output.substr(0, result.output.find('\n'));
    std::string found = ScanDetail(first_line);
    // Output with no printable text in its first line leaves no name, so the code stands in.
    if (found.empty()) found = Cat("exit code ", std::to_string(result.exit_code));
    return {ScanVerdict::kFound, found};
  }
  return {ScanVerdict::kUnscannable,
          Cat("the scanner ended with exit code ", std::to_string(result.exit_code))};
}
