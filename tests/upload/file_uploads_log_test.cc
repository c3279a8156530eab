// Which upload the transfer log describes: matched by its DOS name or by its host name
// as the caller sent it, from a DOS path or a host path.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/board_tree.h"
#include "tests/support/case_name.h"
#include "tests/support/door_fixture.h"
#include "upload/file_uploads.h"

namespace fs = std::filesystem;

namespace {

struct LogCase {
  std::string name;
  std::string upload;       // its host name
  std::string log_path;     // the path the transfer log names
  std::string filed_as;     // its record's name
  std::string description;  // the record's: the log's, or the caller's answer
  std::string shown;        // what the caller is shown for the entry
};

void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

class TransferLogMatching : public testing::TestWithParam<LogCase> {};

TEST_P(TransferLogMatching, TheUploadGetsTheLogsDescription) {
  const LogCase& c = GetParam();
  BoardTree tree;
  RealFileSystem host_files;
  DoorFixture t{host_files};
  ASSERT_EQ(t.dos.ChangeDir(tree.root.string()), kDosOk);
  tree.AddUpload(c.upload, 100);
  WriteFileBytes(tree.root / "b" / "beta.log",
                 TransferLogLine('R', c.log_path, "From the log") + "\r\n");
  t.AnswerEveryPrompt();
  FileUploads(t.door, t.archives, tree.Line());
  const std::vector<FileListRecord> records = tree.ReadDatabase();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].FileName.str(), c.filed_as);
  EXPECT_EQ(records[0].Description.str(), c.description);
  EXPECT_NE(t.terminal.written.find(c.shown + " found.\r\n"), std::string::npos)
      << t.terminal.written;
}

INSTANTIATE_TEST_SUITE_P(
    Table, TransferLogMatching,
    testing::Values(
        LogCase{"DosPath", "NOTES.TXT", "C:\\UPLOAD\\NOTES.TXT", "NOTES.TXT", "From the log",
                "NOTES.TXT"},
        LogCase{"HostPath", "NOTES.TXT", "/srv/bbs/upload/NOTES.TXT", "NOTES.TXT",
                "From the log", "NOTES.TXT"},
        LogCase{"HostPathInLowerCase", "notes.txt", "/srv/bbs/upload/notes.txt", "NOTES.TXT",
                "From the log", "NOTES.TXT"},
        LogCase{"LongHostName", "Long File Name.txt", "/srv/bbs/upload/Long File Name.txt",
                "LONGFI~1.TXT", "From the log", "NAME.TXT"},
        LogCase{"LongHostNameInAnotherCase", "Long File Name.txt",
                "/srv/bbs/upload/LONG FILE NAME.TXT", "LONGFI~1.TXT", "From the log", "NAME.TXT"},
        LogCase{"OtherFile", "NOTES.TXT", "/srv/bbs/upload/OTHER.TXT", "NOTES.TXT",
                std::string(DoorFixture::kAnswer), "OTHER.TXT"}),
    CaseName());

}  // namespace
