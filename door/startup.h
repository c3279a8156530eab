// The door session's start-up, run first in every run.
#pragma once

#include <string_view>

#include "base/str.h"
#include "door/door.h"

void SessionStartUp(Door& door);  // may end the program with exit code 6
// OUTBUFF (and the flow-control request it decides), then the REZUV directory test.
void ReadSessionEnvironment(Door& door);
// The directory with one trailing backslash, after making sure it can be made current;
// the current directory is left as it was. Otherwise the caller is told and the program
// ends with exit code 6.
Str<255> NormaliseDir(DoorIo& door, Dos& dos, std::string_view directory);

// The start banner, shown on row 2.
inline constexpr std::string_view kStartBanner = "Tamberlo v0.83 - upload filing door";
