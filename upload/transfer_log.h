// The transfer session's log B\BETA.LOG: the files the caller sent, announced to the
// caller as they are read, and the descriptions the caller gave for them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/str.h"
#include "door/door_io.h"
#include "platform/dos/dos.h"

struct TransferLogEntry {
  Str<78> Description;  // trailing spaces removed
  Str<12> FileName;     // upper case, cut to 12: these take part in matching
  // The path's last component as the log spells it ("Long File Name.txt"): it matches
  // the upload's host name before any alias, letters in any case. Empty: none.
  std::string host_name;
  // A DSZ-style log's: the transfer failed (an error or a lost carrier), and the bytes it
  // reports received (-1: not said, as in B/BETA.LOG).
  bool failed = false;
  int64_t bytes = -1;
};

inline constexpr std::string_view kTransferLogPath = "B\\BETA.LOG";
inline constexpr int kTransferLogEntrySize = 236;
inline constexpr int kTransferLogMaxEntries = 30;

// What follows the path's last "\\", "/" or ":", as it is spelt.
std::string LastComponent(std::string_view path);

// Reads the log into entries, in the log's order, and sends "<name> found." to the
// caller for each received entry. A missing log ends the program with the I/O error.
// An entry is at most 236 characters: column 9 "R" marks a received file, columns 10-87
// hold its path and columns 90-168 its description. Entries are lines (CR LF or a lone
// LF), or follow one another with nothing between them, 236 characters each; a line
// longer than 236 characters goes on as the next entry. An end-of-file mark (1Ah) ends
// the log, and only its first 30 entries are read, received or not. The path's last word
// after a "\", "/", ":" or space is the file name.
void ReadTransferLog(DoorIo& door, Dos& dos, std::vector<TransferLogEntry>& entries);
// Sends "Matching upload with log..." to the caller; then description receives the
// description of the first entry named exactly name, or is left as it was.
void MatchUpload(DoorIo& door, const std::vector<TransferLogEntry>& entries, std::string_view name,
                 Str<78>& description);
// The same, an entry whose host_name is host_name (ASCII letters in any case) matching
// too: the upload's name on the host as the caller sent it. The entry matched, or none.
const TransferLogEntry* MatchUpload(DoorIo& door, const std::vector<TransferLogEntry>& entries,
                                    std::string_view name, std::string_view host_name,
                                    Str<78>& description);
