// The processor time a node uses while it waits at a prompt for its caller: a key wait
// on a pty line through the host driver and the real idle wait, for ten seconds, until
// the caller types. The target keeps a rack of idle nodes from costing a core.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "bench_door.h"
#include "door/input.h"

namespace {

constexpr double kTargetPercent = 1.0;
constexpr int kWaitSeconds = 10;

double CpuSeconds() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main() {
  BenchLine line;
  BenchDoor node(line.path);
  if (!node.problem.empty()) {
    std::fprintf(stderr, "%s\n", node.problem.c_str());
    return 1;
  }

  std::thread caller([&] {
    std::this_thread::sleep_for(std::chrono::seconds(kWaitSeconds));
    if (write(line.master, "k", 1) != 1) std::perror("write");
  });
  const double cpu_before = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  const uint8_t key = GetKey(node.door);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = CpuSeconds() - cpu_before;
  caller.join();
  const double percent = 100.0 * cpu / wall;
  std::printf(
      "node waiting at a prompt: %.3f%% of a core (%.3f s of processor time in %.1f s; target "
      "< %.0f%%)\n",
      percent, cpu, wall, kTargetPercent);
  return key == 'k' && percent < kTargetPercent ? 0 : 1;
}
