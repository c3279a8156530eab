// The door's talk: the caller's line and the local screen, with the session record and
// the line's state that every output, input and poll reads and changes. The door's
// operations on the line and the screen take it; what also needs the disk or the
// environment takes those besides, or the whole Door.
#pragma once

#include "door/caller_keys.h"
#include "door/line_wait_listener.h"
#include "door/session.h"
#include "platform/line/input_waiter.h"
#include "platform/line/line.h"
#include "platform/process/clock.h"
#include "platform/process/stop_request.h"
#include "screen/console.h"

struct DoorIo {
  DoorSession session;
  Clock& clock;
  Line& line;  // the caller's
  Console& console;
  InputWaiter& waiter;
  const StopRequest& stop;  // ends the run at its next poll, as a lost carrier does
  // Told before the door may wait for the caller's line to take what it sends
  // (line_wait_listener.h), given where the door is built; none when null.
  LineWaitListener* const line_wait_listener = nullptr;
  bool line_full = false;       // the driver's last answer showed no room to transmit
  CallerKeys caller_keys = {};  // the caller's bytes on their way to keys
  bool line_at_start = true;    // the last byte sent to the caller was a line feed
  // The line editor is taking an answer, echoed with this character (0: as typed).
  bool editing = false;
  char echo_substitute = 0;
};
