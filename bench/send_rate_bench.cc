// Characters per second that reach a pty through WriteLineToCaller: the whole output
// layer (the polls around each line, the wait for room before each character, Snoop's
// copy onto the local screen) over the host driver. A 115,200 bit/s line takes about
// 11,520 characters a second; the target leaves the program far ahead of any line.
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <tuple>

#include "door/door.h"
#include "door/output.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/host_fossil.h"
#include "platform/keyboard.h"
#include "platform/poll_waiter.h"
#include "platform/terminal.h"
#include "screen/console.h"

namespace {

constexpr double kTarget = 200000;

// Standard output redirected to nowhere: the console still keeps its screen model.
class DiscardingTerminal : public Terminal {
 public:
  bool IsTerminal() const override { return false; }
  void Write(std::string_view) override {}
  const TerminalCodes& Codes() const override { return codes_; }

 private:
  TerminalCodes codes_;
};

double Measure(bool snoop, bool out_buffered, long lines) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return 0;
  FakeEnvironment environment;
  environment.values["FOSSIL_COM1"] = ttyname(slave);
  const std::string text(78, 'x');
  const long total = lines * static_cast<long>(text.size() + 2);
  long received = 0;
  std::thread reader;
  std::chrono::steady_clock::time_point start;
  {
    RealClock clock;
    HostFossil fossil(environment);
    DiscardingTerminal terminal;
    FakeKeyboard keyboard;
    Console console(terminal, keyboard, clock);
    PollWaiter waiter(-1, -1);
    RealFileSystem file_system;
    Dos dos(file_system);
    Door door{DoorSession{}, clock, fossil, console, waiter, environment, dos};
    SetSessionDefaults(door.session);
    door.session.LocalMode = false;
    door.session.MinutesLeft = 10000;
    door.session.Snoop = snoop;
    door.session.OutBuffered = out_buffered;
    if (!fossil.OpenPort(0).empty()) return 0;
    waiter.WatchLine(fossil.LineReadFd());

    reader = std::thread([&] {
      char buffer[65536];
      while (received < total) {
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        received += n;
      }
    });
    start = std::chrono::steady_clock::now();
    for (long line = 0; line < lines; ++line) WriteLineToCaller(door, 0, 7, 0, text);
  }  // the driver hands the line what it still holds
  reader.join();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(master);
  close(slave);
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
