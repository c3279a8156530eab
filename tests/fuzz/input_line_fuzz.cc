// The line editor fed arbitrary bytes from the caller's line and the local keyboard, on a
// door of fakes. The caller hangs up once everything is typed, so every input ends (with
// exit code 1 at the next poll). Each line read keeps only accepted characters, within
// its maximum length and without its CR.
#include <cstdint>
#include <string>
#include <string_view>

#include "door/input.h"
#include "fuzz_check.h"
#include "platform/process/program_end.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_line.h"
#include "tests/support/door_fixture.h"

namespace {

// Printable ASCII and code page 437's letters and symbols.
bool Accepted(uint8_t c) { return (c >= 32 && c <= 126) || (c >= 128 && c <= 254); }

// Drops the carrier when the caller has nothing more to type.
struct HangUpWhenDone : InputWaiter {
  HangUpWhenDone(FakeClock& clock, FakeLine& line) : clock(clock), line(line) {}
  FakeClock& clock;
  FakeLine& line;
  void WaitForInput(int max_ms) override {
    clock.AdvanceMs(max_ms);
    clock.monotonic_ms += max_ms;
    if (line.input.empty()) line.carrier = false;
  }
};

}  // namespace

// Input: echo character (0: none), upper-case switch, maximum length, the number of bytes
// typed at the local keyboard and those bytes; the rest is what the caller types.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const char echo_char = static_cast<char>(in.Byte());
  const bool upper_case = in.Byte() % 3 == 1;
  const int max_length = in.Byte();
  const std::string_view keyboard = in.Bytes(in.Byte());
  const std::string_view line = in.Rest();

  DoorFixture f;
  HangUpWhenDone waiter(f.clock, f.line);
  Door door{{f.door.session, f.clock, f.line, f.console, waiter, f.stop}, f.environment, f.dos};
  door.session.MinutesLeft = 5;
  door.session.LocalMode = false;
  door.session.InactivityLimit = 3;
  f.CallerTypes(line);
  f.keyboard.Type(keyboard);
  const std::string echo = echo_char == 0 ? std::string() : std::string(1, echo_char);

  int lines = 0;
  try {
    for (;;) {
      Str<255> got = InputLine(door, echo, upper_case, max_length);
      FUZZ_CHECK(got.size() <= max_length && got.size() <= 254);
      for (char c : got.view()) {
        FUZZ_CHECK(Accepted(static_cast<uint8_t>(c)));
        FUZZ_CHECK(!(upper_case && c >= 'a' && c <= 'z'));
      }
      // Every line takes at least its CR from one side or the other.
      FUZZ_CHECK(++lines <= static_cast<int>(line.size() + keyboard.size()));
    }
  } catch (const ProgramEnd& end) {
    // Hung up, or the clock ran out (each wait moves the fake clock on).
    FUZZ_CHECK(end.exit_code == ExitCode::kCarrierLost || end.exit_code == ExitCode::kTimeUp ||
               end.exit_code == ExitCode::kInactive || end.exit_code == ExitCode::kCtrlBreak);
  }
  return 0;
}
