#include "upload/transfer_log.h"

#include <string>

#include "door/output.h"
#include "platform/dos/text_reader.h"
#include "screen/console.h"
#include "upload/code_sites.h"
#include "upload/text_helpers.h"

namespace {

constexpr int kMarkerColumn = 9;
constexpr int kPathColumn = 10;
constexpr int kPathWidth = 78;
constexpr int kDescriptionColumn = 90;
constexpr int kDescriptionWidth = 79;

// Columns first to first + width - 1 (from 1) of the entry, as far as it reaches, with
// NULs and other control characters read as spaces: they are to reach no record.
std::string Columns(std::string_view entry, int first, int width) {
  if (entry.size() < static_cast<size_t>(first)) return {};
  std::string columns(entry.substr(first - 1, width));
  for (char& c : columns)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return columns;
}

// The path once its trailing spaces and then its last character are dropped: the log's
// path column carries one closing character after the name.
std::string PathFromColumns(std::string_view columns) {
  std::string path(TrimChar(Trim::kTrailing, ' ', columns).view());
  if (!path.empty()) path.pop_back();
  return path;
}

// The last word of the path in upper case. A host path's "/" separates as a DOS "\"
// does, so /srv/bbs/upload/NOTES.TXT is NOTES.TXT.
Text NameFromPath(std::string_view columns) {
  std::string path(UpperText(PathFromColumns(columns)).view());
  for (char& c : path) {
    if (c == '\\' || c == ':' || c == '/') c = ' ';
  }
  return WordRange(path, WordCount(path), 1);
}

void AddEntry(DoorIo& door, std::string_view entry, std::vector<TransferLogEntry>& entries) {
  if (entry.size() < kMarkerColumn || entry[kMarkerColumn - 1] != 'R') return;
  Text name = NameFromPath(Columns(entry, kPathColumn, kPathWidth));
  TransferLogEntry received;
  received.FileName = name;
  received.host_name = LastComponent(PathFromColumns(Columns(entry, kPathColumn, kPathWidth)));
  WriteLineToCaller(door, std::string(name.view()) + " found.");
  received.Description =
      TrimChar(Trim::kTrailing, ' ', Columns(entry, kDescriptionColumn, kDescriptionWidth)).view();
  entries.push_back(received);
}

}  // namespace

std::string LastComponent(std::string_view path) {
  const size_t separator = path.find_last_of("\\/:");
  return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

void ReadTransferLog(DoorIo& door, Dos& dos, std::vector<TransferLogEntry>& entries) {
  entries.clear();
  TextReader log(dos);
  CheckIo(log.Open(kTransferLogPath), kSiteTransferLogOpen);
  WriteStdout(door.console, "Reading Beta.log...\r\n");
  for (int read = 0; read < kTransferLogMaxEntries && !log.AtEnd(); ++read) {
    std::string entry = log.Read(kTransferLogEntrySize);
    log.SkipLineEnd();
    AddEntry(door, entry, entries);
  }
  CheckIo(log.Close(), kSiteTransferLogClose);
}

void MatchUpload(DoorIo& door, const std::vector<TransferLogEntry>& entries, std::string_view name,
                 Str<78>& description) {
  MatchUpload(door, entries, name, {}, description);
}

const TransferLogEntry* MatchUpload(DoorIo& door, const std::vector<TransferLogEntry>& entries,
                                    std::string_view name, std::string_view host_name,
                                    Str<78>& description) {
  WriteLineToCaller(door, "Matching upload with log...");
  for (const TransferLogEntry& entry : entries) {
    if (entry.FileName == name ||
        (!host_name.empty() && UpperAscii(entry.host_name) == UpperAscii(host_name))) {
      description = entry.Description;
      return &entry;
    }
  }
  return nullptr;
}
