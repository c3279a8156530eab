// A run whose caller the board's drop file names, in place of CALLERS.LOG.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/board_tree.h"
#include "tests/support/door_fixture.h"
#include "upload/file_uploads.h"
#include "upload/program_entry.h"

namespace fs = std::filesystem;

namespace {

std::vector<TestUser> ManyUsers(int count) {
  std::vector<TestUser> users;
  for (int i = 0; i < count; ++i) users.push_back({"USER " + std::to_string(i + 1)});
  return users;
}

class DropFileRunTest : public testing::Test {
 protected:
  explicit DropFileRunTest(const std::vector<TestUser>& users = ManyUsers(1300)) : tree(users) {
    EXPECT_EQ(t.dos.ChangeDir(tree.root.string()), kDosOk);
    fs::remove(tree.logs / "CALLERS.LOG");  // not read: the drop file names the caller
    tree.AddUpload("GAME.ZIP", 3000);
  }
  void Run(const DropFile& drop) {
    t.AnswerEveryPrompt();
    FileUploads(t.door, t.line_wait, t.archives, tree.Parameters(), &report, &drop);
  }
  BoardTree tree;
  RealFileSystem host_files;
  DoorFixture t{host_files};
  RunReport report;
};

TEST_F(DropFileRunTest, TheRecordCountsFromOneWithEveryDigit) {
  Run(DropFile{"anything", 1234, 0, "telnet:3", 30, 2});
  const std::vector<FileListRecord> records = tree.ReadDatabase();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Uploader.str(), "User 1234");
  EXPECT_EQ(tree.ReadUser(1233).UploadCount, 1);
  EXPECT_EQ(tree.ReadUser(1232).UploadCount, 0);
  EXPECT_EQ(report.caller_record, 1234);
  EXPECT_EQ(report.node, 2);
  EXPECT_TRUE(report.credit_written);
}

TEST_F(DropFileRunTest, WithoutARecordNumberTheCallerIsFoundByName) {
  Run(DropFile{"user 1299", 0, 1, "", 30, 4});
  EXPECT_EQ(tree.ReadDatabase().at(0).Uploader.str(), "User 1299");
  EXPECT_EQ(tree.ReadUser(1298).UploadCount, 1);
}

TEST_F(DropFileRunTest, ANameWithNoRecordEndsTheRunBeforeAnythingIsFiled) {
  t.AnswerEveryPrompt();
  const DropFile drop{"NOBODY", 0, 1, "", 30, 4};
  try {
    FileUploads(t.door, t.line_wait, t.archives, tree.Parameters(), &report, &drop);
    ADD_FAILURE() << "the run went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, ExitCode::kNoCallerNumber);
  }
  EXPECT_TRUE(fs::exists(tree.upload / "GAME.ZIP"));
  EXPECT_TRUE(tree.ReadDatabase().empty());
}

class BoardOwnUsersTest : public DropFileRunTest {
 protected:
  BoardOwnUsersTest() : DropFileRunTest({{"SYSOP"}}) { fs::remove(tree.UserFile()); }
};

// The board keeps its own users: the drop file's name is the uploader, nothing is
// credited, and the report says what to credit.
TEST_F(BoardOwnUsersTest, NoCreditIsWrittenAndTheReportSaysWhatToCredit) {
  Run(DropFile{"JOHNNY B", 4711, 0, "telnet:3", 30, 1});
  const std::vector<FileListRecord> records = tree.ReadDatabase();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Uploader.str(), "Johnny B");
  EXPECT_FALSE(fs::exists(tree.UserFile()));
  EXPECT_EQ(report.caller_name, "Johnny B");
  EXPECT_EQ(report.caller_record, 4711);
  EXPECT_EQ(report.credit_files, 1);
  EXPECT_EQ(report.credit_kilobytes, 3);
  EXPECT_FALSE(report.credit_written);
  EXPECT_EQ(report.credit_why, "there is no USER.LST");
}

TEST(DropFileSessionTest, TheTimeLeftIsTheSmallerAndThePortTheDropFilesOwn) {
  struct Case {
    std::string name;
    DropFile drop;
    int minutes;
    int port;
  } cases[] = {
      {"LittleTimeLeft", DropFile{"A", 1, 2, "", 3, 1}, 3, 1},
      {"MuchTimeLeft", DropFile{"A", 1, 0, "telnet:3", 90, 1}, 5, 0},
      {"NoneLeft", DropFile{"A", 1, 0, "", 0, 1}, 0, 0},
  };
  for (const Case& c : cases) {
    CommandLine line;
    line.params[5] = "1";
    EXPECT_EQ(NameParameters(line, &c.drop).port, c.port) << c.name;
    EXPECT_EQ(SessionMinutes(&c.drop), c.minutes) << c.name;
  }
  EXPECT_EQ(SessionMinutes(nullptr), 5);
  CommandLine line;
  line.params[5] = "3";
  EXPECT_EQ(NameParameters(line).port, 2);
}

}  // namespace
