#include "upload/caller_number.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/dos/text_tail.h"
#include "platform/process/program_end.h"
#include "upload/code_sites.h"
#include "upload/text_helpers.h"

namespace {

constexpr size_t kLineLength = 80;
constexpr int kFirstNumberWord = 4;
constexpr size_t kMostPadding = 2;
constexpr int kLargestRecord = INT16_MAX;

}  // namespace

std::optional<int16_t> CallerNumberFromLine(std::string_view line) {
  // The "#" word is looked for in the first 80 characters only.
  const std::string_view seen = line.substr(0, kLineLength);
  for (int k = kFirstNumberWord;; ++k) {
    int position = WordAt(k, seen);
    if (position == 0) return std::nullopt;
    if (seen[position - 1] != '#') continue;
    // Past the spaces that pad it, the number is every digit up to the next space, so
    // #1001 is caller 1001 and the word after it is never joined onto it ("#1 14400" is
    // caller 1). What is not a record number names no caller, rather than another one.
    size_t at = static_cast<size_t>(position);
    for (size_t padding = 0; padding < kMostPadding && at < line.size() && line[at] == ' ';
         ++padding) {
      ++at;
    }
    const size_t end = std::min(line.find(' ', at), line.size());
    if (at == end) return std::nullopt;
    // Digits up to what was read of a longer line may go on beyond it.
    if (end == line.size() && line.size() >= kCallerLineRead) return std::nullopt;
    int value = 0;
    for (size_t i = at; i < end; ++i) {
      if (line[i] < '0' || line[i] > '9') return std::nullopt;
      value = value * 10 + (line[i] - '0');
      if (value > kLargestRecord) return std::nullopt;
    }
    return static_cast<int16_t>(value);
  }
}

int16_t FindCallerNumber(Dos& dos, Console& console, const std::string& logs_dir) {
  // Read from its end: the log grows with every call, for years.
  TextTail log(dos);
  CheckIo(log.Open(logs_dir + "CALLERS.LOG"), kSiteCallersLogOpen);
  std::optional<std::string> last;
  CheckIo(log.LastLine(kCallerLineRead, &last), kSiteCallersLogOpen);
  CheckIo(log.Close(), kSiteCallersLogClose);
  std::optional<int16_t> number = last ? CallerNumberFromLine(*last) : std::nullopt;
  if (!number) {
    WriteStdout(console,
                "Tamberlo: the last line of CALLERS.LOG names no caller (no #number of a "
                "USER.LST record from its fourth word on); nothing filed.\r\n");
    EndProgram(ExitCode::kNoCallerNumber);
  }
  return *number;
}

void EndForCallerPastUserFile(Console& console, std::string_view named_as) {
  WriteStdout(console, "Tamberlo: " + std::string(named_as) +
                           ", past the end of USER.LST; nothing filed.\r\n");
  EndProgram(ExitCode::kNoCallerNumber);
}
