// What the filing run reports for the result file: each upload's outcome as it was
// filed, the caller and the credit, also when the run ends early.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/archive/archive_reader.h"
#include "platform/process/program_end.h"
#include "tests/fakes/fake_archive_reader.h"
#include "tests/support/board_tree.h"
#include "tests/support/door_fixture.h"
#include "upload/file_uploads.h"

namespace fs = std::filesystem;

namespace {

// Members are built in the order they are declared: t takes host_files, so host_files has to come
// before it, and the constructor body needs both tree and t. The report belongs to the fixture, so
// a test can still read it after the run has thrown.
class FilingReportTest : public testing::Test {
 protected:
  explicit FilingReportTest(const std::vector<TestUser>& users = {{"SYSOP"}, {"JOHN SMITH"}})
      : tree(users) {
    EXPECT_EQ(t.dos.ChangeDir(tree.root.string()), kDosOk);
  }
  void Run() {
    t.AnswerEveryPrompt();
    FileUploads(t.door, t.line_wait, t.archives, tree.Parameters(), &report);
  }
  // Returns a pointer into report.uploads, valid as long as that vector is not changed, or null
  // after noting a failure. Tests therefore assert that the result is not null before they use it.
  const UploadResult* Upload(const std::string& dos_name) const {
    for (const UploadResult& upload : report.uploads)
      if (upload.dos_name == dos_name) return &upload;
    // ADD_FAILURE is used because the fatal macros return without a value, which a function with a
    // result cannot do.
    ADD_FAILURE() << "no report of " << dos_name;
    return nullptr;
  }

  BoardTree tree;
  RealFileSystem host_files;
  DoorFixture t{host_files};
  RunReport report;
};

TEST_F(FilingReportTest, EachUploadIsReportedWithItsOutcome) {
  tree.AddUpload("GAME.ZIP", 3000);
  tree.AddUpload("SEEN.ZIP", 10);
  WriteFileBytes(tree.files / "SEEN.ZIP", "already there");
  tree.AddUpload("BROKEN.ZIP", 100);
  tree.AddUpload("Long File Name.txt", 2048);
  fs::create_symlink("/etc/passwd", tree.upload / "PASSWD.ZIP");
  // The fake reader's answers are keyed by the host path, so the key has to be the upload's path
  // before the run moves it.
  t.archives.answers[(tree.upload / "BROKEN.ZIP").string()] =
      ArchiveAnswered(true, true, "A damaged game", ArchiveTest::kFailed);
  WriteFileBytes(tree.root / "b" / "beta.log",
                 TransferLogLine('R', "C:\\UPLOAD\\GAME.ZIP", "A maze game") + "\r\n");
  Run();

  // Uploads that were deleted as duplicates or left in place are reported as well, not just those
  // that were filed.
  ASSERT_EQ(report.uploads.size(), 5u);
  const UploadResult* game = Upload("GAME.ZIP");
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->host_name, "GAME.ZIP");
  EXPECT_EQ(game->size, 3000u);
  EXPECT_EQ(game->outcome, UploadOutcome::kFiled);
  EXPECT_EQ(game->description, "A maze game");
  ASSERT_NE(Upload("SEEN.ZIP"), nullptr);
  EXPECT_EQ(Upload("SEEN.ZIP")->outcome, UploadOutcome::kDuplicate);
  ASSERT_NE(Upload("BROKEN.ZIP"), nullptr);
  EXPECT_EQ(Upload("BROKEN.ZIP")->outcome, UploadOutcome::kHeld);
  EXPECT_EQ(Upload("BROKEN.ZIP")->why, "it failed its archive test");
  EXPECT_EQ(Upload("BROKEN.ZIP")->description, "A damaged game");
  // The host name as the caller sent it, before the alias; the answer typed for it.
  ASSERT_NE(Upload("LONGFI~1.TXT"), nullptr);
  EXPECT_EQ(Upload("LONGFI~1.TXT")->host_name, "Long File Name.txt");
  EXPECT_EQ(Upload("LONGFI~1.TXT")->description, DoorFixture::kAnswer);
  ASSERT_NE(Upload("PASSWD.ZIP"), nullptr);
  EXPECT_EQ(Upload("PASSWD.ZIP")->outcome, UploadOutcome::kLeft);
  EXPECT_EQ(Upload("PASSWD.ZIP")->why, "a symbolic link");

  EXPECT_EQ(report.caller_name, "John Smith");
  // The caller is the second user, which ReadUser reaches as index 1; the report numbers records
  // from one.
  EXPECT_EQ(report.caller_record, 2);
  EXPECT_TRUE(report.filing_done);
  // The three are GAME.ZIP, BROKEN.ZIP and the long name: a held upload counts, a duplicate or a
  // symbolic link does not. Their sizes round to 3, 0 and 2 kilobytes, which gives the 5 below.
  EXPECT_EQ(report.credit_files, 3);
  EXPECT_EQ(report.credit_kilobytes, 5);
  EXPECT_TRUE(report.credit_written);
  EXPECT_EQ(report.credit_why, "");
}

class HeldCallerReportTest : public FilingReportTest {
 protected:
  HeldCallerReportTest() : FilingReportTest({{"SYSOP"}, {"JOHN SMITH", true}}) {}
};

TEST_F(HeldCallerReportTest, AHeldCallersUploadsAreHeldAndNotCredited) {
  tree.AddUpload("GAME.ZIP", 3000);
  Run();
  ASSERT_NE(Upload("GAME.ZIP"), nullptr);
  EXPECT_EQ(Upload("GAME.ZIP")->outcome, UploadOutcome::kHeld);
  EXPECT_EQ(Upload("GAME.ZIP")->why, "the caller's uploads wait for validation");
  // The report still counts the files of a held caller; credit_written tells whether the count
  // reached the user's record.
  EXPECT_EQ(report.credit_files, 1);
  EXPECT_FALSE(report.credit_written);
  EXPECT_EQ(report.credit_why, "the caller's uploads wait for validation");
}

TEST_F(FilingReportTest, ARuntimeErrorLeavesWhatWasDoneBeforeIt) {
  tree.AddUpload("ONE.ZIP", 100);
  tree.AddUpload("TWO.ZIP", 100);
  // USER.LST is a directory: the run fails at the caller's record, before any upload.
  fs::remove(tree.UserFile());
  fs::create_directory(tree.UserFile());
  t.AnswerEveryPrompt();
  // The report is filled in through a pointer, so what the run had set by the time it threw
  // remains for the checks that follow.
  EXPECT_THROW(FileUploads(t.door, t.line_wait, t.archives, tree.Parameters(), &report),
               RuntimeError);
  EXPECT_TRUE(report.uploads.empty());
  EXPECT_FALSE(report.filing_done);
  EXPECT_FALSE(report.credit_written);
  EXPECT_EQ(report.credit_why, "the run ended before the credit");
}

}  // namespace
