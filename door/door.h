// The door: its talk with the caller and the local screen (door_io.h), and the disk and
// the environment its run reads. One per run.
#pragma once

#include "door/door_io.h"
#include "platform/dos/dos.h"
#include "platform/process/environment.h"

struct Door : DoorIo {
  const Environment& environment;
  Dos& dos;
};
