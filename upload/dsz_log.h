// A DSZ-style transfer log, as DSZ-compatible and Linux transfer programs write it where
// the DSZLOG environment variable names: one line per file transferred,
//     Z  46532 19200 bps 1844 cps   0 errors    74 1024 /srv/bbs/upload/GAME.ZIP 1234
// the status letter, the bytes transferred, the rate, the characters a second, the
// errors, the flow stops, the block length, the path (which may hold spaces) and the
// caller's serial number. Read in place of B/BETA.LOG; it gives no descriptions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/door_io.h"
#include "platform/dos/dos.h"
#include "upload/transfer_log.h"

// The environment variable that names the log to the transfer program, and to the door.
inline constexpr std::string_view kDszLogVariable = "DSZLOG";

struct DszLine {
  char status = 0;  // E an error, L a lost carrier; any other letter a whole transfer
  int64_t bytes = 0;
  std::string path;
};

// The line's fields, or nothing for a line that is none: a status that is not one
// letter, bytes that are not a number, fewer than ten fields before the path, or no path.
// The last word after the path is the serial number when it is a number.
std::optional<DszLine> ParseDszLine(std::string_view line);

// Reads the log at the host path into entries: one per file, the last line of a file's
// name winning (a transfer tried again), named by the path's last component. Each file
// transferred whole is announced to the caller as B/BETA.LOG's are ("GAME.ZIP found.").
// A missing log reports nothing transferred: entries stays empty.
void ReadDszLog(DoorIo& door, Dos& dos, const std::string& path,
                std::vector<TransferLogEntry>& entries);

// Why an upload is not this caller's to file when a DSZ-style log is read (entry: its
// entry there, or none; size: its size in bytes), or empty when the log reports it
// received whole.
std::string WhyNotReceived(const TransferLogEntry* entry, uint64_t size);
