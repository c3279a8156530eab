/*
 * Reads a transfer log into one entry per file and judges uploads by it. ReadDszLog passes each
 * line to ParseDszLine, skips those that do not parse, and lets a later line replace an earlier
 * one for the same name. WhyNotReceived then compares an upload's entry with the size found on
 * disk.
 */
#include "upload/dsz_log.h"

#include <cctype>

#include "door/output.h"
#include "platform/dos/text_reader.h"
#include "screen/console.h"
#include "upload/code_sites.h"
#include "upload/text_helpers.h"

namespace {

constexpr size_t kLineLength = 4096;
// The units count as fields too: in "Z 46532 19200 bps 1844 cps 0 errors 74 1024" the path comes
// eleventh.
constexpr int kFieldsBeforePath = 10;

bool AllDigits(std::string_view text) {
  // Empty is no number, so a lone "-" at the end of a line is not taken for a serial number.
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The next word from *at on, past the spaces before it; *at ends after it.
std::string_view NextWord(std::string_view line, size_t* at) {
  const size_t start = line.find_first_not_of(' ', *at);
  if (start == std::string_view::npos) {
    *at = line.size();
    return {};
  }
  // The last word has no space after it; min turns npos into the line's length.
  const size_t end = std::min(line.find(' ', start), line.size());
  *at = end;
  return line.substr(start, end - start);
}

bool IsFailure(char status) { return status == 'E' || status == 'L'; }

}  // namespace

std::optional<DszLine> ParseDszLine(std::string_view line) {
  // Tabs and a line end the writer left count as spaces.
  std::string text(line);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  size_t at = 0;
  std::string_view fields[kFieldsBeforePath];
  for (std::string_view& field : fields) {
    field = NextWord(text, &at);
    if (field.empty()) return std::nullopt;
  }
  if (fields[0].size() != 1 || !std::isalpha(static_cast<unsigned char>(fields[0][0])) ||
      !AllDigits(fields[1])) {
    return std::nullopt;
  }
  // The path is what remains rather than a next word, since it may hold spaces: "/up/MY GAME.ZIP
  // 1234" gives "/up/MY GAME.ZIP".
  std::string_view rest(text);
  rest.remove_prefix(std::min(rest.find_first_not_of(' ', at), rest.size()));
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  // The serial number after the path; a path alone is taken as it is.
  const size_t last_space = rest.rfind(' ');
  if (last_space != std::string_view::npos) {
    std::string_view serial = rest.substr(last_space + 1);
    if (serial.starts_with('-')) serial.remove_prefix(1);
    if (AllDigits(serial)) {
      rest = rest.substr(0, last_space);
      while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
    }
  }
  if (rest.empty()) return std::nullopt;
  DszLine parsed;
  parsed.status = static_cast<char>(std::toupper(static_cast<unsigned char>(fields[0][0])));
  parsed.bytes = 0;
  for (char c : fields[1]) {
    // Stops at INT64_MAX instead of overflowing, and stays there for the digits that follow.
    parsed.bytes = parsed.bytes > INT64_MAX / 10 - 10 ? INT64_MAX : parsed.bytes * 10 + (c - '0');
  }
  // Copied into a string, since rest points into the local text.
  parsed.path = rest;
  return parsed;
}

void ReadDszLog(DoorIo& door, Dos& dos, const std::string& path,
                std::vector<TransferLogEntry>& entries) {
  entries.clear();
  TextReader log(dos);
  if (log.Open(path) != kDosOk) return;  // nothing was transferred
  WriteStdout(door.console, "Reading " + path + "...\r\n");
  while (!log.AtEnd()) {
    std::optional<DszLine> line = ParseDszLine(log.ReadLine(kLineLength));
    if (!line) continue;
    TransferLogEntry entry;
    entry.host_name = LastComponent(line->path);
    entry.FileName = UpperText(entry.host_name);
    // Failed transfers are kept as entries, so that a later failure replaces an earlier success
    // and WhyNotReceived can name it.
    entry.failed = IsFailure(line->status);
    entry.bytes = line->bytes;
    // A transfer tried again: the last line of the file is what it came to.
    std::erase_if(entries, [&](const TransferLogEntry& earlier) {
      return UpperAscii(earlier.host_name) == UpperAscii(entry.host_name);
    });
    // Moved from last, because the comparison above still reads the entry's name.
    entries.push_back(std::move(entry));
  }
  CheckIo(log.Close(), kSiteTransferLogClose);
  // Announced after the whole log is read, so a file whose last line is a failure is not called
  // found.
  for (const TransferLogEntry& entry : entries) {
    if (!entry.failed)
      WriteLineToCaller(door, std::string(UpperText(entry.host_name).view()) + " found.");
  }
}

std::string WhyNotReceived(const TransferLogEntry* entry, uint64_t size) {
  if (entry == nullptr) return "the transfer log does not name it";
  if (entry->failed) return "the transfer log reports it failed";
  // A negative count skips the size check.
  if (entry->bytes >= 0 && static_cast<uint64_t>(entry->bytes) != size) {
    return "the transfer log reports " + std::string(NumberText(entry->bytes).view()) +
           " bytes received, not " + std::string(NumberText(static_cast<int64_t>(size)).view());
  }
  return {};
}
