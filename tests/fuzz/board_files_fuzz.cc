// The files a board of today hands the door, on arbitrary bytes: a DSZ-style log's line
// and a drop file of each form. Neither reader hangs, reads outside its input or gives
// what it was not given: a parsed DSZ line's path holds no control character, a drop file's
// caller has a name and a record number from 1 where it has one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "upload/drop_file.h"
#include "upload/dsz_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::optional<DszLine> line = ParseDszLine(text);
  if (line) {
    FUZZ_CHECK(!line->path.empty());
    FUZZ_CHECK(line->bytes >= 0);
    // Control characters (a tab, a line end) read as spaces: none is in the path.
    for (char c : line->path) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
  }

  std::vector<std::string> lines;
  size_t at = 0;
  while (at <= text.size() && lines.size() < 64) {
    const size_t end = std::min(text.find('\n', at), text.size());
    lines.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  for (const char* name : {"DOOR32.SYS", "DOOR.SYS", "DORINFO1.DEF", "node.drop"}) {
    const std::optional<DropFile> drop = ParseDropFile(name, lines);
    if (!drop) continue;
    FUZZ_CHECK(!drop->name.empty());
    FUZZ_CHECK(drop->record >= 0);
    FUZZ_CHECK(drop->com_port >= 0 && drop->com_port <= 255);
    FUZZ_CHECK(drop->line.empty() || drop->line.starts_with("telnet:") ||
               drop->line.starts_with("fd:"));
  }
  return 0;
}
