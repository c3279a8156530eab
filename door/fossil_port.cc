#include "door/fossil_port.h"

#include "platform/process/program_end.h"
#include "platform/process/signals.h"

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

uint16_t Request(Door& door, uint8_t function, uint8_t argument = 0) {
  return door.fossil.Request(function, argument, door.session.ComPort);
}

void WaitForTransmitRoom(Door& door) {
  if (FossilReadyToSend(door)) return;
  const int64_t start = door.clock.MonotonicMs();
  for (;;) {
    if (!FossilCarrier(door) || TerminationRequested()) EndProgram(1);
    if (door.clock.MonotonicMs() - start >= kTransmitRoomLimitMs) EndProgram(7);
    door.clock.SleepMs(kTransmitRoomCheckMs);
    if (FossilReadyToSend(door)) return;
  }
}

}  // namespace

void FossilSend(Door& door, uint8_t ch) {
  if (!door.session.OutBuffered) WaitForTransmitRoom(door);
  if (Request(door, kTransmit, ch) & kFossilTimeout) EndProgram(7);
}

bool FossilDataReady(Door& door) { return Request(door, kStatus) & kFossilDataReady; }

uint8_t FossilReceive(Door& door) { return static_cast<uint8_t>(Request(door, kReceive)); }

bool FossilCarrier(Door& door) { return Request(door, kStatus) & kFossilCarrier; }

bool FossilReadyToSend(Door& door) { return Request(door, kStatus) & kFossilTransmitRoom; }

void FossilSetFlowControl(Door& door) { Request(door, kFlowControl, kCtsRts); }
