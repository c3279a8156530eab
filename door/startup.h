// The door session's start-up, run first in every run.
#pragma once

#include "door/door.h"

void SessionStartUp(Door& door);  // may end the program with exit code 6
