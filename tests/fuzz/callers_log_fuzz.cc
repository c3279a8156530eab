// The caller log on arbitrary bytes: the last line is found as the reader splits lines
// (CR LF, LF or CR; cut to what is read of it; 1Ah in the last line ends the log there), and
// the caller's number is taken from it or the run ends with its own exit code; it never
// hangs or reads outside the line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/process/program_end.h"
#include "tests/support/door_fixture.h"
#include "upload/caller_number.h"

namespace {

// The last line of the log, its lines split from the start the simple way; a mark ends
// the line it is in, and one at a line's start ends the text before that line.
std::optional<std::string> LastLine(std::string_view log) {
  std::vector<std::string_view> lines;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = log.size();
    lines.push_back(log.substr(at, end - at));
    at = end;
    if (at < log.size() && log[at] == '\r') {
      ++at;
      if (at < log.size() && log[at] == '\n') ++at;
    } else if (at < log.size()) {
      ++at;  // a lone LF
    }
  }
  while (!lines.empty()) {
    std::string_view last = lines.back();
    size_t mark = last.find('\x1a');
    if (mark != 0) return std::string(last.substr(0, std::min<size_t>(mark, kCallerLineRead)));
    lines.pop_back();
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view log(reinterpret_cast<const char*>(data), size);

  std::optional<int16_t> from_line = CallerNumberFromLine(log.substr(0, kCallerLineRead));
  FUZZ_CHECK(!from_line || *from_line >= 0);

  DoorFixture f;
  f.file_system.AddDir("/logs");
  f.file_system.AddFile("/logs/CALLERS.LOG", log);
  std::optional<std::string> last = LastLine(log);
  std::optional<int16_t> expected = last ? CallerNumberFromLine(*last) : std::nullopt;
  try {
    int16_t number = FindCallerNumber(f.dos, f.console, "/logs/");
    FUZZ_CHECK(expected && number == *expected);
  } catch (const ProgramEnd& end) {
    FUZZ_CHECK(!expected && end.exit_code == ExitCode::kNoCallerNumber);
  }
  return 0;
}
