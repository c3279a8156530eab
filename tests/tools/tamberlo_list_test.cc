#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "records/file_list_record.h"
#include "records/record_listing.h"
#include "records/user_record.h"
#include "tests/support/board_tree.h"

namespace {

FileListRecord Upload(std::string_view name, std::string_view description) {
  FileListRecord r;
  r.FileName = name;
  r.Description = description;
  r.Tally = 3;
  r.Reserved = 9;
  r.SizeBlocks = 12;
  r.Uploader = "John Smith";
  r.UploadDate = "04/05/92";
  r.UploadDay = 2651;
  r.FileFlags = 0x03;
  r.Spare = 0;
  return r;
}

// kilobytes as the Real6 bytes of a whole number below 2^39 or a half.
std::string UserBytes(std::string_view name, std::array<uint8_t, 6> kilobytes, uint16_t count,
                      bool held) {
  std::string bytes(kUserRecordSize, '\0');
  bytes[0] = static_cast<char>(name.size());
  bytes.replace(1, name.size(), name);
  for (int i = 0; i < 6; ++i) bytes[452 + i] = static_cast<char>(kilobytes[i]);
  bytes[474] = static_cast<char>(count & 0xFF);
  bytes[475] = static_cast<char>(count >> 8);
  if (held) bytes[514] = 0x40;
  return bytes;
}

TEST(TamberloListTest, TableShowsEachFileListRecordInColumns) {
  std::string bytes = FileListRecordBytes(Upload("FOO.ZIP", "A fine file")) +
                      FileListRecordBytes(Upload("LONGNAME.TXT", "?"));
  Listing listing = ListRecords(bytes, RecordKind::kFileList, ListingFormat::kTable);
  EXPECT_EQ(
      listing.out,
      "#  FileName      SizeBlocks  UploadDate  UploadDay  FileFlags  Tally  Uploader    "
      "Description\n"
      "0  FOO.ZIP               12  04/05/92         2651  03             3  John Smith  "
      "A fine file\n"
      "1  LONGNAME.TXT          12  04/05/92         2651  03             3  John Smith  ?\n");
  EXPECT_EQ(listing.problem, "");
}

TEST(TamberloListTest, JsonLinesCarryEveryFieldOfTheRecord) {
  Listing listing = ListRecords(FileListRecordBytes(Upload("FOO.ZIP", "A fine file")),
                                RecordKind::kFileList, ListingFormat::kJsonLines);
  EXPECT_EQ(listing.out,
            "{\"record\":0,\"FileName\":\"FOO.ZIP\",\"Description\":\"A fine file\",\"Tally\":3,"
            "\"Reserved\":9,\"SizeBlocks\":12,\"Uploader\":\"John Smith\",\"UploadDate\":"
            "\"04/05/92\",\"UploadDay\":2651,\"FileFlags\":3,\"Spare\":0}\n");
}

TEST(TamberloListTest, UserFileShowsNameCountersAndValidationFlag) {
  std::string bytes = UserBytes("JOHN SMITH", {0x82, 0, 0, 0, 0, 0x40}, 7, false) +
                      UserBytes("MARY JONES", {0x80, 0, 0, 0, 0, 0}, 65535, true);
  EXPECT_EQ(ListRecords(bytes, RecordKind::kUsers, ListingFormat::kTable).out,
            "#  UserName    UploadKilobytes  UploadCount  Held\n"
            "0  JOHN SMITH                3            7  no\n"
            "1  MARY JONES              0.5        65535  yes\n");
  EXPECT_EQ(ListRecords(bytes, RecordKind::kUsers, ListingFormat::kJsonLines).out,
            "{\"record\":0,\"UserName\":\"JOHN SMITH\",\"UploadKilobytes\":3,\"UploadCount\":7,"
            "\"HeldForValidation\":false}\n"
            "{\"record\":1,\"UserName\":\"MARY JONES\",\"UploadKilobytes\":0.5,"
            "\"UploadCount\":65535,\"HeldForValidation\":true}\n");
}

TEST(TamberloListTest, PartRecordAtTheEndIsNamedAndTheWholeRecordsListed) {
  std::string bytes = FileListRecordBytes(Upload("FOO.ZIP", "one")) + "\x05zz";
  Listing listing = ListRecords(bytes, RecordKind::kFileList, ListingFormat::kJsonLines);
  EXPECT_NE(listing.out.find("\"FOO.ZIP\""), std::string::npos);
  EXPECT_EQ(listing.out.find('\n'), listing.out.size() - 1);  // one record
  EXPECT_EQ(listing.problem,
            "150 bytes is not a whole number of 147-byte records: the last 3 bytes are not "
            "listed");
  EXPECT_EQ(ListRecords("abc", RecordKind::kUsers, ListingFormat::kTable).out,
            "#  UserName  UploadKilobytes  UploadCount  Held\n");
}

TEST(TamberloListTest, JsonTextIsValidUtf8WithEscapes) {
  struct Case {
    std::string cp437;
    std::string json;
  } cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\" \\", "\"say \\\"hi\\\" \\\\\""},
      {std::string("a\0b\x1A\x7F", 5), "\"a\\u0000b\\u001A\\u007F\""},
      {"caf\x82 \xE1\xDB", "\"caf\xC3\xA9 \xC3\x9F\xE2\x96\x88\""},  // é ß █
      {"\r\n\t", "\"\\u000D\\u000A\\u0009\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonText(c.cp437), c.json) << c.json;
}

TEST(TamberloListTest, Real6NumbersInShortestExactForm) {
  struct Case {
    std::array<uint8_t, 6> bytes;
    std::string text;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0}, "0"},
      {{0x81, 0, 0, 0, 0, 0}, "1"},
      {{0x82, 0, 0, 0, 0, 0x40}, "3"},
      {{0x81, 0, 0, 0, 0, 0x80}, "-1"},
      {{0xA8, 0, 0, 0, 0, 0}, "549755813888"},  // 2^39
  };
  for (const Case& c : cases) EXPECT_EQ(Real6Number(c.bytes.data()), c.text);
}

// The built tool: what it prints, on which stream, and its exit code.
struct ToolRun {
  int exit_code;
  std::string out;
  std::string err;
};

// In single quotes for the shell. (Built by appending: GCC 12 warns wrongly about
// "'" + std::string.)
std::string Quoted(const std::string& text) {
  std::string quoted(1, '\'');
  quoted += text;
  quoted += '\'';
  return quoted;
}

class TamberloListBinaryTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tamberlo-list-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void Write(const std::string& name, const std::string& bytes) {
    WriteFileBytes(dir_ / name, bytes);
  }
  ToolRun Run(const std::string& arguments) {
    std::string command = std::string(TAMBERLO_BIN_DIR) + "/tamberlo-list " + arguments + " >" +
                          Quoted((dir_ / "out").string()) + " 2>" + Quoted((dir_ / "err").string());
    int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFileBytes(dir_ / "out"),
            ReadFileBytes(dir_ / "err")};
  }
  std::string Path(const std::string& name) { return Quoted((dir_ / name).string()); }

  std::filesystem::path dir_;
};

TEST_F(TamberloListBinaryTest, ListsADatabaseAndLeavesItAsItWas) {
  std::string bytes = FileListRecordBytes(Upload("FOO.ZIP", "A fine file"));
  Write("FILES.DAT", bytes);
  ToolRun run = Run(Path("FILES.DAT"));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, ListRecords(bytes, RecordKind::kFileList, ListingFormat::kTable).out);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFileBytes(dir_ / "FILES.DAT"), bytes);
}

TEST_F(TamberloListBinaryTest, TellsTheUserFileByNameOrByFlag) {
  std::string bytes = UserBytes("JOHN SMITH", {0x82, 0, 0, 0, 0, 0x40}, 7, false);
  Write("user.lst", bytes);
  Write("callers", bytes);
  std::string json = ListRecords(bytes, RecordKind::kUsers, ListingFormat::kJsonLines).out;
  EXPECT_EQ(Run("--json " + Path("user.lst")).out, json);
  EXPECT_EQ(Run("--users --json " + Path("callers")).out, json);
  // As a file list, the 585 bytes are three records and a part one.
  ToolRun as_files = Run("--files --json " + Path("user.lst"));
  EXPECT_EQ(as_files.exit_code, 1);
  EXPECT_EQ(std::count(as_files.out.begin(), as_files.out.end(), '\n'), 3);
}

TEST_F(TamberloListBinaryTest, PartRecordGoesToStandardErrorWithExitCodeOne) {
  Write("FILES.DAT", FileListRecordBytes(Upload("FOO.ZIP", "x")) + "zz");
  ToolRun run = Run(Path("FILES.DAT"));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("FOO.ZIP"), std::string::npos);
  EXPECT_EQ(run.err, "tamberlo-list: " + (dir_ / "FILES.DAT").string() +
                         ": 149 bytes is not a whole number of 147-byte records: the last 2 "
                         "bytes are not listed\n");
}

TEST_F(TamberloListBinaryTest, MissingFileOrBadCommandLineGiveExitCodeTwo) {
  ToolRun missing = Run(Path("NOPE.DAT"));
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("NOPE.DAT: No such file or directory"), std::string::npos);
  EXPECT_EQ(Run("--bogus x").exit_code, 2);
  EXPECT_EQ(Run("").exit_code, 2);
  EXPECT_EQ(Run(Quoted(dir_.string())).exit_code, 2);
}

}  // namespace
