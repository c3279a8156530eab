// Characters per second that the serial driver layer hands a pty when the door sends a
// long text as it does (a status request for room, then a transmit, per character) with
// a poll's flush after every line. The program's own target (200,000 per second through
// the whole output layer) needs the driver's share to be far above it.
#include <chrono>
#include <cstdio>

#include "bench_door.h"
#include "platform/line/host_fossil.h"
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
    HostFossil fossil(environment, clock, no_stop);
    if (!fossil.OpenPort(0).empty()) return 1;
    for (long line = 0; line < kLines; ++line) {
      for (long i = 0; i < kLineLength + 2; ++i) {
        uint8_t c = i == kLineLength ? '\r' : i == kLineLength + 1 ? '\n' : 'A' + i % 26;
        while (!(fossil.Request(0x03, 0, 0) & kFossilTransmitRoom)) {
        }
        fossil.Request(0x01, c, 0);
      }
      fossil.Flush();
      fossil.Request(0x03, 0, 0);
    }
  }
  const long received = caller.Drained();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double rate = static_cast<double>(received) / seconds;
  std::printf(
      "host FOSSIL to a pty: %.0f characters per second (%ld in %.2f s); "
      "the output layer's target: 200000\n",
      rate, received, seconds);
  return received == kTotal ? 0 : 1;
}
