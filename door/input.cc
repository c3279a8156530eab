#include "door/input.h"

#include <algorithm>

#include "base/ascii.h"
#include "door/fossil_port.h"
#include "door/output.h"
#include "door/poll.h"
#include "door/status_lines.h"
#include "screen/console.h"
#include "screen/key_decoder.h"

namespace {

constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kLineFeed = 10;
constexpr int kLongestLine = 254;  // leaves room for the closing CR

void OperatorKey(DoorIo& door, uint8_t scan_code) {
  if (scan_code >= kScanF1 && scan_code <= kScanF10) {
    SelectStatusPage(door.session, door.console, door.clock,
                     static_cast<uint8_t>(scan_code - kScanF1 + 1));
  } else if (scan_code == kScanAltD) {
    door.session.Snoop = !door.session.Snoop;
    DrawStatusLines(door.session, door.console, door.clock);
  }
}

enum class KeyClass { kIgnored, kErase, kEnd, kOrdinary };

KeyClass Classify(uint8_t key) {
  if (key == 8 || key == 16 || key == 127) return KeyClass::kErase;
  if (key == kCarriageReturn || key == kLineFeed) return KeyClass::kEnd;
  // Only printable characters go into the line, code page 437's letters and symbols
  // among them: what is typed ends up in records.
  if (key >= 32 && key <= 126) return KeyClass::kOrdinary;
  if (key >= 128 && key <= 254) return KeyClass::kOrdinary;
  return KeyClass::kIgnored;  // NUL, the other controls and the no-break space (FFh)
}

}  // namespace

uint8_t GetKey(DoorIo& door) {
  DoorSession& s = door.session;
  CallerKeys& keys = door.caller_keys;
  for (;;) {
    // One poll for a key that is already there; one more after each sleep.
    PollSession(door);
    s.InactivityCountdown = s.InactivityLimit;
    while (keys.ready.empty() && !FossilDataReady(door.line) && !LocalKeyWaiting(door.console)) {
      // What the caller was sent goes to the line before the sleep, and the line is
      // read after it, however soon it ends; what is due on the local screen is painted,
      // so an operator key, an echo or a prompt shows before the node sleeps.
      door.line.Flush();
      FlushConsole(door.console);
      // Asleep until a key, a hang-up, the next mark that the poll acts on or the end of
      // a lone Esc's wait, so a waiting node costs next to nothing.
      int wait_ms = MsToNextMark(door.clock.Time());
      if (const int key_due = LocalKeyDueInMs(door.console); key_due >= 0)
        wait_ms = std::min(wait_ms, key_due);
      door.waiter.WaitForInput(wait_ms);
      s.WaitingForKey = true;
      PollSession(door);
      s.WaitingForKey = false;
    }
    if (LocalKeyWaiting(door.console)) {
      const uint8_t key = ReadLocalKey(door.console);
      if (key != 0) return key;
      OperatorKey(door, ReadLocalKey(door.console));
      continue;
    }
    // All the bytes that have come, at once: an escape sequence is taken whole, and
    // what is left of one cut short waits for the next wait.
    char bytes[256];
    while (keys.ready.empty() && FossilDataReady(door.line)) {
      const size_t taken = door.line.Take(bytes, sizeof bytes);
      const int64_t now_ms = door.clock.MonotonicMs();
      for (size_t i = 0; i < taken; ++i)
        FeedCallerByte(keys, static_cast<uint8_t>(bytes[i]), now_ms);
    }
    if (keys.ready.empty()) continue;
    const uint8_t key = static_cast<uint8_t>(keys.ready.front());
    keys.ready.erase(0, 1);
    return key;
  }
}

Str<255> InputLine(DoorIo& door, std::string_view echo, bool upper_case, int max_length) {
  DoorSession& s = door.session;
  const int longest = std::clamp(max_length, 0, kLongestLine);
  const bool echo_substitute = !echo.empty();
  s.InputBuffer.Clear();
  door.editing = true;
  door.echo_substitute = echo_substitute ? echo[0] : 0;
  for (;;) {
    uint8_t key = GetKey(door);
    const KeyClass kind = Classify(key);
    if (kind == KeyClass::kEnd) {
      s.InputBuffer += static_cast<char>(key);
      break;
    }
    if (kind == KeyClass::kErase) {
      if (!s.InputBuffer.empty()) {
        s.InputBuffer.PopBack();
        EraseEcho(door, ' ');
      }
    } else if (kind == KeyClass::kOrdinary) {
      if (upper_case) key = static_cast<uint8_t>(UpperAsciiChar(static_cast<char>(key)));
      if (s.InputBuffer.size() >= longest) {
        WriteToCaller(door, std::string_view(&kBell, 1));
      } else {
        s.InputBuffer += static_cast<char>(key);
        const char shown = echo_substitute ? echo[0] : static_cast<char>(key);
        EchoToCaller(door, shown, Utf8Caller(door.caller_keys));
      }
    }
  }
  door.editing = false;
  const std::string_view typed = s.InputBuffer.view();
  const Str<255> line = typed.substr(0, typed.find('\r'));
  NewLine(door);
  if (s.StatusLineOn) DrawStatusLines(door.session, door.console, door.clock);
  return line;
}
