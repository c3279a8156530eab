// A node waiting at a prompt for its caller: the built program on a raw pty, at its
// description prompt, watched from /proc for 60 seconds until the caller types. Counted:
// how often it wakes (its voluntary context switches) and the processor time it takes
// (its run time from schedstat, in nanoseconds). Targets: at most 2 wake-ups a second on
// average and 0.02% of a core, so a rack of idle nodes costs next to nothing.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "board_process.h"

using namespace bench;

namespace {

constexpr double kTargetWakeUps = 2.0;   // a second
constexpr double kTargetPercent = 0.02;  // of a core
constexpr int kWaitSeconds = 60;

struct Usage {
  long long run_ns = 0;  // time on a processor
  long long wake_ups = 0;
};

// The sums over the process's threads.
Usage ReadUsage(pid_t pid) {
  Usage usage;
  std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  Check(dir != nullptr, "the program's /proc entry");
  while (struct dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::string task = tasks + "/" + entry->d_name;
    std::ifstream schedstat(task + "/schedstat");
    long long run_ns = 0;
    schedstat >> run_ns;
    usage.run_ns += run_ns;
    std::ifstream status(task + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
        usage.wake_ups += std::stoll(line.substr(line.find(':') + 1));
      }
    }
  }
  closedir(dir);
  return usage;
}

}  // namespace

int main() {
  PrintMachine();
  std::string root = TempDir("tamberlo-idle");
  MakeBoard(root, 1, 0);
  std::vector<std::string> args = {ProgramPath()};
  for (const std::string& p : BoardParameters(root)) args.push_back(p);
  CallerLine line;
  Started started = Start(args, root, line);
  bool prompted = AwaitText(line, "=>", started.pid) > 0;
  Usage before = ReadUsage(started.pid);
  auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(kWaitSeconds));
  Usage after = ReadUsage(started.pid);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  bool waiting = kill(started.pid, 0) == 0;
  Collect(started.pid, true);
  std::error_code ignored;
  fs::remove_all(root, ignored);

  double wake_ups = static_cast<double>(after.wake_ups - before.wake_ups) / wall;
  double percent = 100.0 * static_cast<double>(after.run_ns - before.run_ns) / 1e9 / wall;
  std::printf(
      "node waiting at a prompt for %.1f s: %.2f wake-ups a second (target %.0f or fewer), "
      "%.4f%% of a core (%.2f ms of processor time; target %.2f%% or less)\n",
      wall, wake_ups, kTargetWakeUps, percent, (after.run_ns - before.run_ns) / 1e6,
      kTargetPercent);
  if (!prompted || !waiting) std::printf("the program did not wait at its prompt\n");
  bool ok = prompted && waiting && wake_ups <= kTargetWakeUps && percent <= kTargetPercent;
  if (!ok) std::printf("a target was missed\n");
  return ok ? 0 : 1;
}
