// The filing run when an upload vanishes under it: another program (the board's virus
// checker, a second node's sysop) removes a received file after the scan found it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/process/program_end.h"
#include "tests/support/board_tree.h"
#include "tests/support/door_fixture.h"
#include "upload/code_sites.h"
#include "upload/file_uploads.h"

namespace {

namespace fs = std::filesystem;

// The host file system, except that the upload whose record is written as the n-th
// record write goes away right after it.
class VanishingUpload : public RealFileSystem {
 public:
  VanishingUpload(fs::path upload, int nth) : upload_(std::move(upload)), nth_(nth) {}
  int WriteAt(int handle, uint64_t offset, const void* data, size_t size) override {
    int error = RealFileSystem::WriteAt(handle, offset, data, size);
    if (size == kFileListRecordSize && ++writes_ == nth_) {
      FileListRecord record = DecodeFileListRecord(static_cast<const uint8_t*>(data));
      vanished = record.FileName.str();
      fs::remove(upload_ / vanished);
    }
    return error;
  }
  std::string vanished;

 private:
  fs::path upload_;
  int nth_;
  int writes_ = 0;
};

TEST(FileUploadsFaults, AnUploadRemovedBeforeItsMoveEndsTheRunAndKeepsTheRest) {
  BoardTree tree;
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP"}) tree.AddUpload(name, 300);
  VanishingUpload file_system(tree.upload, 2);
  DoorFixture t{file_system};
  ASSERT_EQ(t.dos.ChangeDir(tree.root.string()), kDosOk);

  try {
    FileUploads(t.door, t.line_wait, t.archives, tree.Parameters());
    ADD_FAILURE() << "the run went on";
  } catch (const RuntimeError& failure) {
    EXPECT_EQ(failure.error, kDosFileNotFound);
    EXPECT_EQ(failure.site.segment, kSiteUploadMove.segment);
    EXPECT_EQ(failure.site.offset, kSiteUploadMove.offset);
  }

  ASSERT_FALSE(file_system.vanished.empty());
  std::vector<FileListRecord> records = tree.ReadDatabase();
  ASSERT_EQ(records.size(), 2u);
  // The first upload was filed whole; the vanished one has the record it got before its
  // move; the two not yet handled are still in the upload directory.
  std::string filed = records[0].FileName.str();
  EXPECT_EQ(records[1].FileName.str(), file_system.vanished);
  EXPECT_TRUE(fs::exists(tree.files / filed));
  int waiting = 0;
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP"}) {
    if (name == filed || name == file_system.vanished) continue;
    EXPECT_TRUE(fs::exists(tree.upload / name)) << name;
    ++waiting;
  }
  EXPECT_EQ(waiting, 2);
  // Its caller is not credited: the run ended before the credit.
  EXPECT_EQ(tree.ReadUser(1).UploadCount, 0);
}

}  // namespace
