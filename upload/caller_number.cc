#include "upload/caller_number.h"

#include <string>

#include "platform/process/program_end.h"
#include "upload/code_sites.h"
#include "upload/text_helpers.h"

namespace {

constexpr size_t kLineLength = 80;
constexpr int kFirstNumberWord = 4;

}  // namespace

std::optional<int16_t> CallerNumberFromLine(std::string_view line) {
  for (int k = kFirstNumberWord;; ++k) {
    int position = WordAt(k, line);
    if (position == 0) return std::nullopt;
    if (line[position - 1] != '#') continue;
    // The number is read from the at most three characters after the "#", past any
    // spaces that pad it; it ends at the next space, so the word after it is never
    // joined onto it ("#1 14400" is caller 1, not 11). What is not a number names no
    // caller, rather than record 0.
    std::string_view after = line.substr(position, 3);
    size_t start = after.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    std::string_view number = after.substr(start);
    return ParseTextNumber(number.substr(0, number.find(' ')));
  }
}

int16_t FindCallerNumber(Door& door, const CommandLine& line) {
  // Read from its end: the log grows with every call, for years.
  TextTail log(door.dos);
  CheckIo(log.Open(line[8] + "CALLERS.LOG"), kSiteCallersLogOpen);
  std::optional<std::string> last;
  CheckIo(log.LastLine(kLineLength, &last), kSiteCallersLogOpen);
  CheckIo(log.Close(), kSiteCallersLogClose);
  std::optional<int16_t> number = last ? CallerNumberFromLine(*last) : std::nullopt;
  if (!number) {
    WriteStdout(door.console,
                "Tamberlo: the last line of CALLERS.LOG names no caller (no #number from its "
                "fourth word on); nothing filed.\r\n");
    EndProgram(ExitCode::kNoCallerNumber);
  }
  return *number;
}
