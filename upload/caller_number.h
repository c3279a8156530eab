// The caller's record number in USER.LST, taken from the last line of the board's
// caller log: the first word from the fourth on that begins with "#".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "screen/console.h"

// How much of the log's last line is read: the "#" word is looked for in its first 80
// characters, and a number that begins there is read to its end.
inline constexpr size_t kCallerLineRead = 255;

// The record number after the "#" (at most two padding spaces skipped): every decimal
// digit up to the next space or the line's end. Nothing when no word from the fourth on
// begins with "#" within the first 80 characters, or when what follows it is not a
// record number (a sign, a letter, more than 32,767, or digits that run to the end of a
// line longer than what was read).
std::optional<int16_t> CallerNumberFromLine(std::string_view line);

// Reads the last line of logs_dir (parameter 8) + "CALLERS.LOG" (cut to kCallerLineRead
// characters). When its last line names no caller, or the log is empty, it says so on standard
// output and ends the program with ExitCode::kNoCallerNumber rather than credit somebody else.
int16_t FindCallerNumber(Dos& dos, Console& console, const std::string& logs_dir);

// Ends the program as FindCallerNumber does for a number that names no record of
// USER.LST (past its end, or the record there not whole); named_as says what named it
// ("the last line of CALLERS.LOG names caller #1001").
[[noreturn]] void EndForCallerPastUserFile(Console& console, std::string_view named_as);
