#include "door/fossil_port.h"

#include "door/session_end.h"
#include "screen/console.h"

namespace {

// A line that takes nothing for this long is as good as dead; the board gets its node back.
constexpr int64_t kTransmitRoomLimitMs = 60000;
// Short enough not to slow a busy line, long enough not to spin a core on a stuck one.
constexpr int kTransmitRoomCheckMs = 2;
// How long the driver waits for room for a byte sent without the door's own wait.
constexpr int kTransmitWaitMs = 60000;

// Before a wait for the line that follows an answer showing no room: a run holding a
// lock that other nodes wait for lets it go here.
void BeforeLineWait(DoorIo& door) {
  if (door.line_full && door.line_wait_listener != nullptr) {
    door.line_wait_listener->BeforeLineWait();
  }
}

// False when the session ended while it waited.
bool WaitForTransmitRoom(DoorIo& door) {
  if (FossilReadyToSend(door)) return true;
  const int64_t start = door.clock.MonotonicMs();
  for (;;) {
    BeforeLineWait(door);
    door.line.Look(door.clock.MonotonicMs());
    if (!FossilCarrier(door.line) || door.stop.Requested()) {
      EndSession(door.session, ExitCode::kCarrierLost);
      return false;
    }
    if (door.clock.MonotonicMs() - start >= kTransmitRoomLimitMs) {
      EndSession(door.session, ExitCode::kTransmitTimeout);
      return false;
    }
    UpdateTerminal(door.console);  // the local screen does not wait for the line
    door.clock.SleepMs(kTransmitRoomCheckMs);
    if (FossilReadyToSend(door)) return true;
  }
}

}  // namespace

void FossilSend(DoorIo& door, uint8_t ch) {
  if (TalkingStopped(door.session)) return;
  if (!door.session.OutBuffered && !WaitForTransmitRoom(door)) return;
  const char byte = static_cast<char>(ch);
  while (door.line.Send({&byte, 1}) == 0) {
    door.line_full = true;
    BeforeLineWait(door);
    if (!door.line.WaitForRoom(kTransmitWaitMs)) {
      EndSession(door.session, ExitCode::kTransmitTimeout);
      return;
    }
    // A run asked to end drops the byte and leaves the ending to the poll.
    if (door.stop.Requested()) return;
  }
  door.line_full = false;
  door.line_at_start = ch == '\n';
}

size_t FossilSendBlock(DoorIo& door, std::string_view text) {
  if (TalkingStopped(door.session)) return 0;
  const size_t taken = door.line.Send(text);
  door.line_full = taken < text.size();  // it takes all that there is room for
  if (taken > 0) door.line_at_start = text[taken - 1] == '\n';
  return taken;
}

bool FossilDataReady(Line& line) { return line.Available() > 0; }

uint8_t FossilReceive(Line& line) {
  char byte = 0;
  line.Take(&byte, 1);
  return static_cast<uint8_t>(byte);
}

bool FossilCarrier(Line& line) { return line.Carrier(); }

bool FossilReadyToSend(DoorIo& door) {
  BeforeLineWait(door);  // with the buffer full, the line's answer may wait for the device
  const bool room = door.line.HasRoom();
  door.line_full = !room;
  return room;
}

void FossilSetFlowControl(Line& line) { line.SetFlowControl(); }
