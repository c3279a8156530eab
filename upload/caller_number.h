// The caller's record number in USER.LST, taken from the last line of the board's
// caller log: the first word from the fourth on that begins with "#".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "door/door.h"
#include "upload/command_line.h"

// The number in the at most three characters after the "#" (padding spaces skipped, up
// to the next space), or nothing when no word from the fourth on begins with "#" or what
// follows it is not a number.
std::optional<int16_t> CallerNumberFromLine(std::string_view line);

// Reads the last line of parameter 8 + "CALLERS.LOG" (cut to 80 characters). When its last line
// names no caller, or the log is empty, it says so on standard output and ends the
// program with ExitCode::kNoCallerNumber rather than credit somebody else.
int16_t FindCallerNumber(Door& door, const CommandLine& line);
