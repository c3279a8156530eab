/*
 * Turns a drop file into the caller's fields. ReadDropFile loads the lines and hands them to
 * ParseDropFile, which picks the form and passes them to that form's parser. Each parser checks
 * the line count before it indexes and gives none when a number it needs is bad. A missing result
 * comes back up to ReadDropFile, which tells the user and ends the program.
 */
#include "upload/drop_file.h"

#include "base/ascii.h"
#include "platform/dos/text_reader.h"
#include "platform/process/program_end.h"
#include "screen/console.h"
#include "upload/code_sites.h"

namespace {

constexpr size_t kLineLength = 255;
// Room for the longest form, 52 lines; what follows is left unread.
constexpr size_t kMaxLines = 64;

enum class Form { kDoor32, kDoorSys, kDorinfo, kUnknown };

std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// The whole number the text holds, every digit of it; none for anything else.
std::optional<int64_t> Number(std::string_view text) {
  const std::string number = Trimmed(text);
  // Eighteen digits stay below the int64_t limit of about 9.2e18, so the sum below cannot
  // overflow.
  if (number.empty() || number.size() > 18) return std::nullopt;
  int64_t value = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// "COM1:", "COM1" or "1": the port number; 0 for COM0 (local); none for anything else.
std::optional<int> ComPort(std::string_view text) {
  // "com2:" becomes "COM2:", loses its colon, then its prefix, and "2" is left to read.
  std::string port = UpperAscii(Trimmed(text));
  if (port.ends_with(':')) port.pop_back();
  if (port.starts_with("COM")) port.erase(0, 3);
  const std::optional<int64_t> number = Number(port);
  // The limit keeps the port less one within the byte that NameParameters casts it to.
  if (!number || *number > 255) return std::nullopt;
  return static_cast<int>(*number);
}

// The name goes before the length. The lengths are tried from the longest down, since a 52-line
// file passes the lower limits too. A path without a slash is taken whole, as npos + 1 is 0.
Form FormOf(std::string_view file_name, size_t lines) {
  const std::string name = UpperAscii(file_name.substr(file_name.find_last_of('/') + 1));
  if (name == "DOOR32.SYS") return Form::kDoor32;
  if (name == "DOOR.SYS") return Form::kDoorSys;
  if (name.starts_with("DORINFO") && name.ends_with(".DEF")) return Form::kDorinfo;
  if (lines >= 31) return Form::kDoorSys;
  if (lines >= 13) return Form::kDorinfo;
  if (lines >= 11) return Form::kDoor32;
  return Form::kUnknown;
}

std::optional<DropFile> Door32(const std::vector<std::string>& lines) {
  if (lines.size() < 11) return std::nullopt;
  const std::optional<int64_t> type = Number(lines[0]), handle = Number(lines[1]),
                               record = Number(lines[4]), minutes = Number(lines[8]),
                               node = Number(lines[10]);
  // Record 0 is refused because DropFile uses 0 for a record not given.
  if (!type || !record || *record == 0 || !minutes) return std::nullopt;
  DropFile drop;
  drop.record = *record;
  drop.name = Trimmed(lines[6]).empty() ? Trimmed(lines[5]) : Trimmed(lines[6]);
  drop.minutes_left = *minutes;
  drop.node = node.value_or(0);
  // The handle is the open descriptor the board passes on: a socket speaking telnet, or
  // a serial line's. A local session names no line.
  if (*type == 1 || *type == 2) {
    if (!handle) return std::nullopt;
    drop.line = (*type == 2 ? "telnet:" : "fd:") + std::to_string(*handle);
  }
  return drop;
}

std::optional<DropFile> DoorSys(const std::vector<std::string>& lines) {
  if (lines.size() < 31) return std::nullopt;
  const std::optional<int> port = ComPort(lines[0]);
  const std::optional<int64_t> node = Number(lines[3]), minutes = Number(lines[18]),
                               record = Number(lines[25]);
  if (!port || !record || *record == 0 || !minutes) return std::nullopt;
  DropFile drop;
  drop.record = *record;
  const std::string alias = lines.size() >= 36 ? Trimmed(lines[35]) : std::string();
  drop.name = alias.empty() ? Trimmed(lines[9]) : alias;
  drop.com_port = *port;
  drop.minutes_left = *minutes;
  drop.node = node.value_or(0);
  return drop;
}

std::optional<DropFile> Dorinfo(std::string_view file_name, const std::vector<std::string>& lines) {
  if (lines.size() < 12) return std::nullopt;
  const std::optional<int> port = ComPort(lines[3]);
  const std::optional<int64_t> minutes = Number(lines[11]);
  if (!port || !minutes) return std::nullopt;
  DropFile drop;
  // The outer trim takes off the joining space when either name is blank; with both blank the name
  // is empty and ParseDropFile refuses it.
  drop.name = Trimmed(Trimmed(lines[6]) + " " + Trimmed(lines[7]));
  drop.com_port = *port;
  drop.minutes_left = *minutes;
  // DORINFO<n>.DEF is node n's.
  const std::string name = UpperAscii(file_name.substr(file_name.find_last_of('/') + 1));
  // DORINFO3.DEF has 12 characters with its digit at index 7, giving node 3; DORINFO10.DEF has 13
  // and leaves the node 0.
  if (name.size() == 12 && name[7] >= '1' && name[7] <= '9') drop.node = name[7] - '0';
  return drop;
}

}  // namespace

std::optional<DropFile> ParseDropFile(std::string_view file_name,
                                      const std::vector<std::string>& lines) {
  std::optional<DropFile> drop;
  switch (FormOf(file_name, lines.size())) {
    case Form::kDoor32:
      drop = Door32(lines);
      break;
    case Form::kDoorSys:
      drop = DoorSys(lines);
      break;
    case Form::kDorinfo:
      drop = Dorinfo(file_name, lines);
      break;
    case Form::kUnknown:
      break;
  }
  // Checked here once for all three forms.
  if (drop && drop->name.empty()) return std::nullopt;
  return drop;
}

DropFile ReadDropFile(Dos& dos, Console& console, const std::string& path) {
  TextReader file(dos);
  CheckIo(file.Open(path), kSiteDropFileOpen);
  std::vector<std::string> lines;
  while (!file.AtEnd() && lines.size() < kMaxLines) lines.push_back(file.ReadLine(kLineLength));
  CheckIo(file.Close(), kSiteDropFileClose);
  std::optional<DropFile> drop = ParseDropFile(path, lines);
  if (!drop) {
    WriteStdout(console, "Tamberlo: the drop file " + path +
                             " names no caller (not a DOOR32.SYS, DOOR.SYS or "
                             "DORINFO1.DEF); nothing filed.\r\n");
    // The dereference below relies on this call not returning.
    EndProgram(ExitCode::kNoCallerNumber);
  }
  return *drop;
}
