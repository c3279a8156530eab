// What the filing run works out from a file's size and the run's date and time: the
// record's size and date fields and the SYSOP.LOG lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/str.h"
#include "platform/process/clock.h"
#include "platform/process/program_end.h"

// 128-byte blocks, half a block rounding up; 65535 for 8,388,544 bytes and more, where
// the 16-bit field cannot hold the count.
uint16_t SizeBlocks(uint32_t size);
// Kilobytes, half a kilobyte rounding up. Wide, so big files never wrap.
int64_t Kilobytes(uint32_t size);
// MM/DD/YY with the year's last two digits.
Str<8> UploadDateText(const DosDate& date);

std::string DuplicateLine(std::string_view name);
// An entry of the upload directory that is no regular file, left where it is.
std::string LeftLine(std::string_view name, std::string_view why);
std::string FiledLine(std::string_view name, int64_t kilobytes);
// An upload given an alias on the host, named once by its host name as the caller sent
// it: UTF-8 read as the code page 437 letters it holds, anything else as "_".
std::string AliasLine(std::string_view host_name, std::string_view alias);
// An archive that failed its test, filed but held.
// ` - Tamberlo held "FOO.ZIP": why` (why as ArchiveFindings::held_why).
std::string HeldLine(std::string_view name, std::string_view why);
// Once a run, when the archive reader's library cannot be loaded.
std::string UnreadableArchivesLine(std::string_view why);
// On the 12-hour clock: 00:05 is "12:05 am", 12:30 is "12:30 pm".
// For an answer of the description pass that has no record left to go into.
std::string UnwrittenDescriptionLine(std::string_view name);
std::string TotalsLine(int64_t files, int64_t kilobytes, const DosTime& time);
// The runtime error that ended the run, as its report names it.
std::string RuntimeErrorLine(const RuntimeError& failure);

inline constexpr std::string_view kDebugScanLine = "-- Tamber Debug: Past FindFirst";
inline constexpr std::string_view kDebugHeldLine =
    "-- Tamber Debug: File not credited until validated";
inline constexpr std::string_view kDebugCreditedLine = "-- Tamber Debug: File credited upon upload";
std::string DebugMoveLine(std::string_view destination, std::string_view name);
