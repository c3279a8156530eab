// The caller log on arbitrary bytes: the last line is found as the reader splits lines
// (CR LF, LF or CR; cut to 80 characters; 1Ah ends the log), and the caller's number is
// taken from it or the run ends with its own exit code; it never hangs or reads outside
// the line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/process/program_end.h"
#include "tests/support/door_fixture.h"
#include "upload/caller_number.h"

namespace {

// The last line of the log, split the simple way, as the board's own readers do.
std::optional<std::string> LastLine(std::string_view log) {
  log = log.substr(0, log.find('\x1a'));
  std::optional<std::string> last;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = log.size();
    last = std::string(log.substr(at, std::min<size_t>(end - at, 80)));
    at = end;
    if (at < log.size() && log[at] == '\r') {
      ++at;
      if (at < log.size() && log[at] == '\n') ++at;
    } else if (at < log.size()) {
      ++at;  // a lone LF
    }
  }
  return last;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view log(reinterpret_cast<const char*>(data), size);

  std::optional<int16_t> from_line = CallerNumberFromLine(log.substr(0, 80));
  FUZZ_CHECK(!from_line || (*from_line >= -99 && *from_line <= 999));

  DoorFixture f;
  f.file_system.AddDir("/logs");
  f.file_system.AddFile("/logs/CALLERS.LOG", log);
  CommandLine line;
  line.params[8] = "/logs/";
  std::optional<std::string> last = LastLine(log);
  std::optional<int16_t> expected = last ? CallerNumberFromLine(*last) : std::nullopt;
  try {
    int16_t number = FindCallerNumber(f.door, line);
    FUZZ_CHECK(expected && number == *expected);
  } catch (const ProgramEnd& end) {
    FUZZ_CHECK(!expected && end.exit_code == ExitCode::kNoCallerNumber);
  }
  return 0;
}
