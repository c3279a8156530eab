// The board's drop file (--drop-file PATH), read in place of CALLERS.LOG: it names the
// caller, the caller's line, the time left and the node. Three forms, told by the file's
// name (DOOR32.SYS, DOOR.SYS, DORINFO<n>.DEF, any case) or else by its length:
//   DOOR32.SYS   11 lines: comm type (0 local, 1 serial, 2 telnet), the handle, ..., the
//                record number (5), real name (6), handle (7), ..., minutes left (9), ...,
//                node (11)
//   DOOR.SYS     52 or 31 lines: COM port (1, "COM1:", "COM0:" local), ..., node (4), ...,
//                full name (10), ..., minutes left (19), ..., record number (26), ...,
//                alias (36, the 52-line form only)
//   DORINFO1.DEF 13 lines: ..., COM port (4, "COM1", "COM0" local), ..., first and last
//                name (7, 8), ..., minutes left (12); no record number, the node is the
//                digit of its name
// Record numbers count from 1, as these files do, with every digit read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "screen/console.h"

struct DropFile {
  std::string name;           // the caller as the board's lists name the caller: the alias
                              // or handle where the file gives one, else the real name
  int64_t record = 0;         // in the board's user file from 1; 0: not given (DORINFO)
  int com_port = 0;           // COM port from 1; 0: none named (a handle, or local)
  std::string line;           // the line as FOSSIL_COM<n> would name it ("telnet:7"); empty:
                              // the port's own
  int64_t minutes_left = -1;  // -1: not given
  int64_t node = 0;           // 0: not given
};

// The drop file's fields from its lines (their line ends gone) and its file name; none
// when the lines are not of the form (too few, a number that is not one, no name).
[[nodiscard]] std::optional<DropFile> ParseDropFile(std::string_view file_name,
                                                    const std::vector<std::string>& lines);

// Reads and parses the drop file at path (a host path). A missing file ends the program
// with the runtime error report; one that names no caller says so on standard output and
// ends it with ExitCode::kNoCallerNumber, nothing filed.
DropFile ReadDropFile(Dos& dos, Console& console, const std::string& path);
