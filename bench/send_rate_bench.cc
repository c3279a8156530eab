// Characters per second that reach a pty through WriteLineToCaller: the whole output
// layer (the polls around each line, the wait for room before each character, Snoop's
// copy onto the local screen) over the host driver. A 115,200 bit/s line takes about
// 11,520 characters a second; the target leaves the program far ahead of any line.
#include <chrono>
#include <cstdio>
#include <string>
#include <tuple>

#include "bench_door.h"
#include "door/output.h"

namespace {

constexpr double kTarget = 200000;

double Measure(bool snoop, bool out_buffered, long lines) {
  BenchLine caller;
  const std::string text(78, 'x');
  const long total = lines * static_cast<long>(text.size() + 2);
  std::chrono::steady_clock::time_point start;
  {
    BenchDoor node(caller.path);
    if (!node.problem.empty()) return 0;
    node.door.session.Snoop = snoop;
    node.door.session.OutBuffered = out_buffered;
    caller.Drain(total);
    start = std::chrono::steady_clock::now();
    for (long line = 0; line < lines; ++line) WriteLineToCaller(node.door, text);
  }  // the driver hands the line what it still holds
  const long received = caller.Drained();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return received == total ? static_cast<double>(received) / seconds : 0;
}

}  // namespace

int main() {
  constexpr long kLines = 25000;  // 2,000,000 characters
  bool met = true;
  for (const auto& [snoop, out_buffered, name] :
       {std::tuple{true, false, "Snoop on"}, std::tuple{false, false, "Snoop off"},
        std::tuple{true, true, "Snoop on, OUTBUFF=ON"}}) {
    double rate = Measure(snoop, out_buffered, kLines);
    std::printf("WriteLineToCaller to a pty, %s: %.0f characters per second (target >= %.0f)\n",
                name, rate, kTarget);
    met = met && rate >= kTarget;
  }
  return met ? 0 : 1;
}
