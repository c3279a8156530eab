// The transfer log on arbitrary bytes: at most 30 entries are read, names and descriptions
// stay within their fields, every received entry is announced once, and matching a name
// gives the description of the first entry of that name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "tests/support/door_fixture.h"
#include "upload/transfer_log.h"

namespace {

size_t Count(std::string_view text, std::string_view piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view log(reinterpret_cast<const char*>(data), size);
  DoorFixture f;
  f.GoRemote();
  f.file_system.AddDir("/B");
  f.file_system.AddFile("/B/BETA.LOG", log);

  std::vector<TransferLogEntry> entries;
  ReadTransferLog(f.door, f.dos, entries);
  FUZZ_CHECK(entries.size() <= static_cast<size_t>(kTransferLogMaxEntries));
  FUZZ_CHECK(Count(f.line.sent, " found.\r\n") >= entries.size());
  for (const TransferLogEntry& entry : entries) {
    FUZZ_CHECK(entry.FileName.size() <= 12 && entry.Description.size() <= 78);
    // Trailing spaces go before the cut to 78, so only a cut description ends in one.
    FUZZ_CHECK(entry.Description.empty() || entry.Description.view().back() != ' ' ||
               entry.Description.size() == 78);
    for (char c : entry.FileName.view()) FUZZ_CHECK(!(c >= 'a' && c <= 'z'));
  }

  for (const TransferLogEntry& entry : entries) {
    Str<78> description = "unchanged";
    const std::string sent_before = f.line.sent;
    MatchUpload(f.door, entries, entry.FileName.view(), description);
    FUZZ_CHECK(f.line.sent == sent_before + "Matching upload with log...\r\n");
    for (const TransferLogEntry& first : entries) {
      if (first.FileName == entry.FileName) {
        FUZZ_CHECK(description == first.Description);
        break;
      }
    }
  }
  Str<78> description = "unchanged";
  MatchUpload(f.door, entries, "NO SUCH NAME", description);
  FUZZ_CHECK(description == "unchanged");
  return 0;
}
