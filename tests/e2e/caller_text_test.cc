// Text the caller made reaches the records without control characters: keys typed at a
// prompt (BEL, VT, FF, 1Dh-1Fh are ignored like the other control keys, escape sequences
// are swallowed whole, UTF-8 letters are stored in code page 437) and the transfer log's
// columns (NULs and control characters read as spaces).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/e2e_run.h"

namespace {

// One received entry of the transfer log: the path column (with its closing character)
// from column 10, the description column from column 90.
std::string Received(const std::string& path, const std::string& description) {
  std::string entry(168, ' ');
  entry.replace(0, 8, "12:00:00");
  entry[8] = 'R';
  entry.replace(9, path.size(), path);
  entry.replace(89, description.size(), description);
  return entry + "\r\n";
}

TEST(CallersText, NoControlCharacterReachesARecord) {
  BoardTree board;
  WriteFileBytes(board.upload / "LOGGED.ZIP", "logged");
  WriteFileBytes(board.upload / "TYPED.ZIP", "typed");
  const std::string path = "C:\\UPLOAD\\LOGGED.ZIP\"" + std::string(10, '\0');
  const std::string description =
      std::string("From\x07the\x1b[2Jlog") + '\0' + "too" + std::string(20, '\0');
  WriteFileBytes(board.root / "b" / "beta.log", Received(path, description));
  e2e::RunSpec spec = e2e::BoardRun(board);
  spec.describe = [](const std::string&) -> std::optional<std::string> {
    return std::string("\x07Ty\x0bped\x0c\x1d\x1e\x1f by\x1b[D\x1b[3~\x1bOP h\xc3\xa0nd");
  };

  const e2e::RunResult run = e2e::Run(spec);

  ASSERT_EQ(run.exit_code, 0) << run.out;
  std::vector<FileListRecord> records = board.ReadDatabase();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].FileName.str(), "LOGGED.ZIP");
  EXPECT_EQ(records[0].Description.str(), "From the [2Jlog too");
  EXPECT_EQ(records[1].FileName.str(), "TYPED.ZIP");
  EXPECT_EQ(records[1].Description.str(), "Typed by h\x85nd");
}

}  // namespace
