// The transfer session's log B\BETA.LOG and the descriptions the caller gave in it.
//
// NOT BUILT YET: reading the log and matching uploads come with the transfer-log work.
// Until then ReadTransferLog reads nothing (the log is not even opened, so a missing
// log is not reported) and MatchUpload leaves every description unchanged and sends
// nothing to the caller; every new file is therefore recorded with "?".
#pragma once

#include <string_view>
#include <vector>

#include "door/door.h"
#include "platform/str.h"

struct TransferLogEntry {
  Str<78> Description;
  Str<12> FileName;
};

void ReadTransferLog(Door& door, std::vector<TransferLogEntry>& entries);
// description receives the description of the first entry named name; otherwise it is
// left as it was.
void MatchUpload(Door& door, const std::vector<TransferLogEntry>& entries, std::string_view name,
                 Str<78>& description);
