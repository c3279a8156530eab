// The filing run when the caller has gone before it starts to talk: every upload is filed
// and credited as usual, nothing is sent, and the run then ends as a lost carrier does,
// without the description pass. A failed file operation still ends it at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process/program_end.h"
#include "records/real6.h"
#include "tests/support/board_tree.h"
#include "tests/support/door_fixture.h"
#include "upload/code_sites.h"
#include "upload/file_uploads.h"

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;

// The host's files; on a full disk the caller's counters cannot be written.
class HostFiles : public RealFileSystem {
 public:
  bool full = false;
  int Open(const std::string& path, FsOpen mode, int* handle) override {
    int error = RealFileSystem::Open(path, mode, handle);
    if (error == kDosOk && path.ends_with("/USER.LST")) user_file_ = *handle;
    return error;
  }
  int WriteAt(int handle, uint64_t offset, const void* data, size_t size) override {
    if (full && handle == user_file_) return ENOSPC;
    return RealFileSystem::WriteAt(handle, offset, data, size);
  }

 private:
  int user_file_ = -1;
};

struct CallerGoneTest : testing::Test {
  CallerGoneTest() {
    EXPECT_EQ(t.dos.ChangeDir(tree.root.string()), kDosOk);
    t.GoRemote();
    t.line.carrier = false;
    // Answers at the local keyboard would be taken by a description pass.
    t.AnswerEveryPrompt();
  }
  std::vector<std::string> NewLogLines() {
    std::vector<std::string> lines = tree.SysopLogLines();
    lines.erase(lines.begin());
    return lines;
  }

  BoardTree tree{{{"SYSOP"}, {"JOHN SMITH", false, 10, 4}}};
  HostFiles host_files;
  DoorFixture t{host_files};
};

TEST_F(CallerGoneTest, EveryUploadIsFiledAndCreditedThenTheRunEndsWithOne) {
  tree.AddUpload("ONE.ZIP", 600);
  tree.AddUpload("TWO.ZIP", 1600);
  tree.AddUpload("THREE.ZIP", 2600);

  EXPECT_EQ(EndCode([&] { FileUploads(t.door, t.line_wait, t.archives, tree.Parameters()); }), 1);

  EXPECT_EQ(t.line.sent, "");
  EXPECT_TRUE(fs::is_empty(tree.upload));
  std::vector<FileListRecord> records = tree.ReadDatabase();
  ASSERT_EQ(records.size(), 3u);
  for (const FileListRecord& record : records) {
    EXPECT_EQ(record.Description, "?") << "a description was asked for";
    EXPECT_TRUE(fs::exists(tree.files / record.FileName.str()));
  }
  std::vector<std::string> lines = NewLogLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines.back(), " - Totaling 3 files in 6 Kbytes - finished 10:15 am");
  UserRecord caller = tree.ReadUser(1);
  EXPECT_EQ(caller.UploadCount, 4 + 3);
  EXPECT_EQ(RoundReal6(caller.UploadKilobytes), 10 + 6);
}

TEST_F(CallerGoneTest, OnlyDuplicatesEndWithOneAndCreditNothing) {
  WriteFileBytes(tree.files / "ONE.ZIP", "the area's copy");
  tree.AddUpload("ONE.ZIP", 600);
  const std::string users_before = ReadFileBytes(tree.UserFile());

  EXPECT_EQ(EndCode([&] { FileUploads(t.door, t.line_wait, t.archives, tree.Parameters()); }), 1);

  EXPECT_THAT(NewLogLines(), ElementsAre(" - Tamberlo uploaded a duplicate ONE.ZIP"));
  EXPECT_EQ(ReadFileBytes(tree.UserFile()), users_before);
}

TEST_F(CallerGoneTest, AFailedFileOperationStillEndsWithItsReport) {
  host_files.full = true;
  tree.AddUpload("ONE.ZIP", 600);
  EXPECT_TRUE(
      EndsWithRuntimeError([&] { FileUploads(t.door, t.line_wait, t.archives, tree.Parameters()); },
                           kDosDiskFull, kSiteCreditWrite));
  EXPECT_EQ(tree.ReadDatabase().size(), 1u);
}

}  // namespace
