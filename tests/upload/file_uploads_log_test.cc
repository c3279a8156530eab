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

// The upload directory holds just this one file, so a case settles one question: whether the path
// in the log names that file. If it does, the record takes the log's description; if not, the
// caller's typed answer is used.
struct LogCase {
  std::string name;
  std::string upload;       // its host name
  std::string log_path;     // the path the transfer log names
  std::string filed_as;     // its record's name
  std::string description;  // the record's: the log's, or the caller's answer
  std::string shown;        // what the caller is shown for the entry
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay in the
// same namespace as the struct. Without it, a failing case would be printed as raw bytes instead
// of by its name.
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
  // The answers are set up beforehand because FileUploads runs to its end before it returns. A
  // failed match then shows up as kAnswer in the record's description, which differs from "From
  // the log".
  t.AnswerEveryPrompt();
  FileUploads(t.door, t.line_wait, t.archives, tree.Parameters());
  const std::vector<FileListRecord> records = tree.ReadDatabase();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].FileName.str(), c.filed_as);
  EXPECT_EQ(records[0].Description.str(), c.description);
  // The name in front of "found." is taken from the log's path, not from the upload or its record.
  // In the OtherFile case the caller is shown OTHER.TXT although NOTES.TXT is what gets filed.
  EXPECT_NE(t.terminal.written.find(c.shown + " found.\r\n"), std::string::npos)
      << t.terminal.written;
}

// For "/srv/bbs/upload/Long File Name.txt" the caller is shown NAME.TXT, the part after the last
// blank in upper case, while the match uses the whole host name and the record gets the alias
// LONGFI~1.TXT. In the non-ASCII case the letters c, a and f are upper-cased and the two bytes of
// the accented letter stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Table, TransferLogMatching,
    testing::Values(
        LogCase{"DosPath", "NOTES.TXT", "C:\\UPLOAD\\NOTES.TXT", "NOTES.TXT", "From the log",
                "NOTES.TXT"},
        LogCase{"HostPath", "NOTES.TXT", "/srv/bbs/upload/NOTES.TXT", "NOTES.TXT", "From the log",
                "NOTES.TXT"},
        LogCase{"HostPathInLowerCase", "notes.txt", "/srv/bbs/upload/notes.txt", "NOTES.TXT",
                "From the log", "NOTES.TXT"},
        LogCase{"LongHostName", "Long File Name.txt", "/srv/bbs/upload/Long File Name.txt",
                "LONGFI~1.TXT", "From the log", "NAME.TXT"},
        LogCase{"LongHostNameInAnotherCase", "Long File Name.txt",
                "/srv/bbs/upload/LONG FILE NAME.TXT", "LONGFI~1.TXT", "From the log", "NAME.TXT"},
        LogCase{"NonAsciiHostName", "caf\xc3\xa9.zip", "/srv/bbs/upload/caf\xc3\xa9.zip",
                "CAFE~1.ZIP", "From the log", "CAF\xc3\xa9.ZIP"},
        LogCase{"OtherFile", "NOTES.TXT", "/srv/bbs/upload/OTHER.TXT", "NOTES.TXT",
                std::string(DoorFixture::kAnswer), "OTHER.TXT"}),
    CaseName());

}  // namespace

namespace {

// A DSZ-style log: only what it reports received whole is filed; the rest stays, logged.
struct DszCase {
  std::string name;
  std::string upload;    // its host name, 100 bytes
  std::string log;       // the log's line for it
  std::string filed_as;  // empty: left where it is
  std::string log_line;  // its SYSOP.LOG line
};

void PrintTo(const DszCase& c, std::ostream* os) { *os << c.name; }

class DszLogFiling : public testing::TestWithParam<DszCase> {};

TEST_P(DszLogFiling, OnlyUploadsReceivedWholeAreFiled) {
  const DszCase& c = GetParam();
  BoardTree tree;
  RealFileSystem host_files;
  DoorFixture t{host_files};
  ASSERT_EQ(t.dos.ChangeDir(tree.root.string()), kDosOk);
  tree.AddUpload(c.upload, 100);
  fs::remove(tree.root / "b" / "beta.log");  // not read
  WriteFileBytes(tree.root / "dsz.log", c.log + "\r\n");
  DoorParameters parameters = tree.Parameters();
  // Setting the log's path here makes the run judge uploads by that log. The board's own beta.log
  // is removed above, so a result cannot come from it.
  parameters.dsz_log = (tree.root / "dsz.log").string();
  t.AnswerEveryPrompt();
  FileUploads(t.door, t.line_wait, t.archives, parameters);
  std::vector<std::string> log = tree.SysopLogLines();
  // Entry 0 is the line the board's log held before the run, so entry 1 is the first line the run
  // wrote. The size is asserted first because the next line indexes into the vector.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[1], c.log_line);
  if (c.filed_as.empty()) {
    EXPECT_TRUE(tree.ReadDatabase().empty());
    EXPECT_TRUE(fs::exists(tree.upload / c.upload));
    // An upload that stays behind earns no credit either, so the caller's count remains at its
    // starting value of 0.
    EXPECT_EQ(tree.ReadUser(1).UploadCount, 0);
  } else {
    const std::vector<FileListRecord> records = tree.ReadDatabase();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].FileName.str(), c.filed_as);
    EXPECT_TRUE(fs::exists(tree.files / c.filed_as));
  }
}

// The leading letter is judged before the byte count: ErrorLine reports all 100 bytes and still
// counts as failed, and LostCarrier gets the "failed" message rather than the one about 40 bytes.
// InPart has a good letter, so there the count is compared with the file's 100 bytes.
// PathWithSpaces shows that the path may hold blanks although another field follows it.
INSTANTIATE_TEST_SUITE_P(
    Table, DszLogFiling,
    testing::Values(
        DszCase{"ReceivedWhole", "GAME.ZIP",
                "Z    100 19200 bps 1800 cps   0 errors 0 1024 /srv/bbs/upload/GAME.ZIP 7",
                "GAME.ZIP", " - Tamberlo uploaded \"GAME.ZIP\" = 0K"},
        DszCase{
            "PathWithSpaces", "Long File Name.txt",
            "Z    100 19200 bps 1800 cps   0 errors 0 1024 /srv/bbs/upload/Long File Name.txt 7",
            "LONGFI~1.TXT", " - Tamberlo uploaded \"LONGFI~1.TXT\" = 0K"},
        DszCase{"ErrorLine", "GAME.ZIP",
                "E    100 19200 bps 1800 cps   9 errors 0 1024 /srv/bbs/upload/GAME.ZIP 7", "",
                " - Tamberlo left GAME.ZIP in the upload directory: the transfer log reports it "
                "failed"},
        DszCase{"LostCarrier", "GAME.ZIP",
                "L     40 19200 bps 1800 cps   0 errors 0 1024 /srv/bbs/upload/GAME.ZIP 7", "",
                " - Tamberlo left GAME.ZIP in the upload directory: the transfer log reports it "
                "failed"},
        DszCase{"InPart", "GAME.ZIP",
                "Z     40 19200 bps 1800 cps   0 errors 0 1024 /srv/bbs/upload/GAME.ZIP 7", "",
                " - Tamberlo left GAME.ZIP in the upload directory: the transfer log reports 40 "
                "bytes received, not 100"},
        DszCase{"NotNamed", "GAME.ZIP",
                "Z    100 19200 bps 1800 cps   0 errors 0 1024 /srv/bbs/upload/OTHER.ZIP 7", "",
                " - Tamberlo left GAME.ZIP in the upload directory: the transfer log does not "
                "name it"}),
    CaseName());

// The transfer program's variable names the log when no option does.
TEST(DszLogChoice, TheEnvironmentNamesTheLogAsForTheTransferProgram) {
  BoardTree tree;
  RealFileSystem host_files;
  DoorFixture t{host_files};
  ASSERT_EQ(t.dos.ChangeDir(tree.root.string()), kDosOk);
  tree.AddUpload("GAME.ZIP", 100);
  tree.AddUpload("OTHER.ZIP", 100);
  WriteFileBytes(tree.root / "dsz.log",
                 "Z    100 19200 bps 1800 cps   0 errors 0 1024 /srv/bbs/upload/GAME.ZIP 7\n");
  // The variable has to be set before the run, and the parameters are passed unchanged so that no
  // option names a log.
  t.environment.values["DSZLOG"] = (tree.root / "dsz.log").string();
  t.AnswerEveryPrompt();
  FileUploads(t.door, t.line_wait, t.archives, tree.Parameters());
  ASSERT_EQ(tree.ReadDatabase().size(), 1u);
  EXPECT_EQ(tree.ReadDatabase()[0].FileName.str(), "GAME.ZIP");
  // With the board's own log, an upload that the log does not name is still filed, as the
  // OtherFile case shows. OTHER.ZIP staying behind therefore proves that the log named by the
  // variable was used.
  EXPECT_TRUE(fs::exists(tree.upload / "OTHER.ZIP"));
}

}  // namespace
