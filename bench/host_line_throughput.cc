// Characters per second that the host line hands a pty when the door sends a long text
// a character at a time, as it sends a line end or an erase (an ask for room, then the
// character), with the poll's flush after every line. The program's own target (200,000
// per second through the whole output layer) needs the line's share to be far above it.
#include <chrono>
#include <cstdio>

#include "bench_door.h"
#include "platform/line/host_line.h"
#include "platform/process/clock.h"
#include "platform/process/environment.h"
#include "tests/fakes/fake_environment.h"
#include "tests/fakes/fake_stop_request.h"

int main() {
  BenchLine caller;
  FakeEnvironment environment;
  environment.values["FOSSIL_COM1"] = caller.path;
  constexpr long kLines = 100000;
  constexpr long kLineLength = 78;  // and CR LF
  constexpr long kTotal = kLines * (kLineLength + 2);
  caller.Drain(kTotal);
  auto start = std::chrono::steady_clock::now();
  {
    RealClock clock;
    FakeStopRequest no_stop;
    HostLine line(environment, clock, no_stop);
    if (!line.OpenPort(0).empty()) return 1;
    for (long n = 0; n < kLines; ++n) {
      for (long i = 0; i < kLineLength + 2; ++i) {
        const char c = i == kLineLength ? '\r' : i == kLineLength + 1 ? '\n' : 'A' + i % 26;
        while (!line.HasRoom()) {
        }
        line.Send({&c, 1});
      }
      line.Flush();
      line.Look(clock.MonotonicMs());
    }
  }
  const long received = caller.Drained();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double rate = static_cast<double>(received) / seconds;
  std::printf(
      "host line to a pty: %.0f characters per second (%ld in %.2f s); "
      "the output layer's target: 200000\n",
      rate, received, seconds);
  return received == kTotal ? 0 : 1;
}
