// Input from the caller and the operator: the key wait and the line editor.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/str.h"
#include "door/door_io.h"

uint8_t GetKey(DoorIo& door);
// echo: only its first character is used; empty echoes keys as typed. upper_case converts
// a-z. max_length at most 254.
Str<255> InputLine(DoorIo& door, std::string_view echo, bool upper_case, int max_length);
