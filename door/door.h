// The door: its session record and the services it talks through. One per run; the
// door's operations take it as their first argument.
#pragma once

#include "door/session.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/environment.h"
#include "platform/fossil.h"
#include "platform/input_waiter.h"
#include "screen/console.h"

struct Door {
  DoorSession session;
  Clock& clock;
  Fossil& fossil;
  Console& console;
  InputWaiter& waiter;
  const Environment& environment;
  Dos& dos;
};
