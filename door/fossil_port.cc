#include "door/fossil_port.h"

#include "door/session_end.h"
#include "screen/console.h"

namespace {

constexpr uint8_t kTransmit = 0x01;
constexpr uint8_t kReceive = 0x02;
constexpr uint8_t kStatus = 0x03;
constexpr uint8_t kFlowControl = 0x0F;
constexpr uint8_t kCtsRts = 0x02;

// A line that takes nothing for this long is as good as dead; the board gets its node back.
constexpr int64_t kTransmitRoomLimitMs = 60000;
// Short enough not to slow a busy line, long enough not to spin a core on a stuck one.
constexpr int kTransmitRoomCheckMs = 2;

// After an answer that showed no room to transmit, the next transmit or status read may
// wait for the line (in the driver, or in the door's wait for room after it), so the
// door's call before a wait for the line comes first.
uint16_t Request(Door& door, uint8_t function, uint8_t argument = 0) {
  const bool room_told = function == kTransmit || function == kStatus;
  if (room_told && door.line_full && door.before_line_wait) door.before_line_wait();
  const uint16_t answer = door.fossil.Request(function, argument, door.session.ComPort);
  if (room_told) door.line_full = !(answer & kFossilTransmitRoom);
  return answer;
}

// False when the session ended while it waited.
bool WaitForTransmitRoom(Door& door) {
  if (FossilReadyToSend(door)) return true;
  const int64_t start = door.clock.MonotonicMs();
  for (;;) {
    if (!FossilCarrier(door) || door.stop.Requested()) {
      EndSession(door, ExitCode::kCarrierLost);
      return false;
    }
    if (door.clock.MonotonicMs() - start >= kTransmitRoomLimitMs) {
      EndSession(door, ExitCode::kTransmitTimeout);
      return false;
    }
    UpdateTerminal(door.console);  // the local screen does not wait for the line
    door.clock.SleepMs(kTransmitRoomCheckMs);
    if (FossilReadyToSend(door)) return true;
  }
}

}  // namespace

void FossilSend(Door& door, uint8_t ch) {
  if (TalkingStopped(door)) return;
  if (!door.session.OutBuffered && !WaitForTransmitRoom(door)) return;
  if (Request(door, kTransmit, ch) & kFossilTimeout) {
    EndSession(door, ExitCode::kTransmitTimeout);
    return;
  }
  door.line_at_start = ch == '\n';
}

size_t FossilSendBlock(Door& door, std::string_view text) {
  if (TalkingStopped(door)) return 0;
  const size_t taken = door.fossil.WriteBlock(text, door.session.ComPort);
  if (taken < text.size()) door.line_full = true;  // it takes all that there is room for
  if (taken > 0) door.line_at_start = text[taken - 1] == '\n';
  return taken;
}

bool FossilDataReady(Door& door) { return Request(door, kStatus) & kFossilDataReady; }

uint8_t FossilReceive(Door& door) { return static_cast<uint8_t>(Request(door, kReceive)); }

bool FossilCarrier(Door& door) { return Request(door, kStatus) & kFossilCarrier; }

bool FossilReadyToSend(Door& door) { return Request(door, kStatus) & kFossilTransmitRoom; }

void FossilSetFlowControl(Door& door) { Request(door, kFlowControl, kCtsRts); }
