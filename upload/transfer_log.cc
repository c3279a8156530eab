#include "upload/transfer_log.h"

// Placeholders until the transfer-log work lands: see transfer_log.h.
void ReadTransferLog(Door&, std::vector<TransferLogEntry>& entries) { entries.clear(); }

void MatchUpload(Door&, const std::vector<TransferLogEntry>&, std::string_view, Str<78>&) {}
