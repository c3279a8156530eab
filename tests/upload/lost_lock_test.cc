// A lock the kernel reports lost (EIO from fcntl: an NFSv4 server restarted and another
// client took the lock meanwhile): the run ends with the runtime error report at that
// lock, before any further write to any file.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/process/program_end.h"
#include "tests/support/board_tree.h"
#include "tests/support/door_fixture.h"
#include "upload/code_sites.h"
#include "upload/file_uploads.h"
#include "upload/filing_batch.h"

namespace {

namespace fs = std::filesystem;

// The host file system, except that one lock of a file fails as a lost one does; every
// change made after that is counted.
class LosingLocks : public RealFileSystem {
 public:
  // The nth lock (from 1) taken of a file whose name ends with `name`.
  LosingLocks(std::string name, int nth) : name_(std::move(name)), nth_(nth) {}
  int Open(const std::string& path, FsOpen mode, int* handle) override {
    int error = RealFileSystem::Open(path, mode, handle);
    if (error == kDosOk) watched_[*handle] = path.ends_with(name_);
    return error;
  }
  int Lock(int handle) override { return Locked(handle) ? Lost() : RealFileSystem::Lock(handle); }
  int TryLock(int handle, bool* taken) override {
    *taken = false;
    return Locked(handle) ? Lost() : RealFileSystem::TryLock(handle, taken);
  }
  int LockRange(int handle, uint64_t offset, uint64_t size) override {
    return Locked(handle) ? Lost() : RealFileSystem::LockRange(handle, offset, size);
  }
  int WriteAt(int handle, uint64_t offset, const void* data, size_t size) override {
    writes_after += lost;
    return RealFileSystem::WriteAt(handle, offset, data, size);
  }
  int Append(int handle, const void* data, size_t size) override {
    writes_after += lost;
    return RealFileSystem::Append(handle, data, size);
  }
  int Truncate(int handle, uint64_t size) override {
    writes_after += lost;
    return RealFileSystem::Truncate(handle, size);
  }
  int Rename(const std::string& from, const std::string& to) override {
    writes_after += lost;
    return RealFileSystem::Rename(from, to);
  }
  int Unlink(const std::string& path) override {
    writes_after += lost;
    return RealFileSystem::Unlink(path);
  }
  bool lost = false;
  int writes_after = 0;

 private:
  bool Locked(int handle) { return watched_[handle] && ++locks_ == nth_; }
  int Lost() {
    lost = true;
    return EIO;
  }
  std::string name_;
  int nth_;
  int locks_ = 0;
  std::map<int, bool> watched_;
};

struct LostCase {
  const char* file;  // whose lock is lost
  int nth;           // which of its locks
  CodeSite site;
  const char* description;
  int uploads = 2;
};

class LostLockTest : public testing::TestWithParam<LostCase> {};

TEST_P(LostLockTest, EndsTheRunThereBeforeAnyFurtherWrite) {
  const LostCase& c = GetParam();
  BoardTree tree({{"SYSOP"}, {"JOHN SMITH", false, 10, 4}});
  for (int i = 0; i < c.uploads; ++i) tree.AddUpload("UP" + std::to_string(100 + i) + ".ZIP", 300);
  LosingLocks file_system(c.file, c.nth);
  DoorFixture t{file_system};
  ASSERT_EQ(t.dos.ChangeDir(tree.root.string()), kDosOk);
  t.AnswerEveryPrompt();
  EXPECT_TRUE(
      EndsWithRuntimeError([&] { FileUploads(t.door, t.line_wait, t.archives, tree.Parameters()); },
                           DosErrorFromErrno(EIO, FsAccess::kRead), c.site));
  EXPECT_TRUE(file_system.lost);
  EXPECT_EQ(file_system.writes_after, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LostLockTest,
    testing::Values(LostCase{"FILES.DAT", 1, kSiteDatabaseLock, "TheDatabasesAtTheFirstFile"},
                    // The filing's second lock is its second batch's.
                    LostCase{"FILES.DAT", 2, kSiteDatabaseLock, "TheDatabasesAtTheSecondBatch",
                             kFilingBatchFiles + 1},
                    LostCase{"USER.LST", 1, kSiteCreditLock, "TheCallersRecordAtTheCredit"},
                    // The filing's one batch, then the first answer's.
                    LostCase{"FILES.DAT", 2, kSiteDescribeLock, "TheDatabasesForAnAnswer"},
                    LostCase{"SYSOP.LOG", 1, kSiteSysopLogOpen, "TheLogsAtItsOpen"}),
    [](const testing::TestParamInfo<LostCase>& info) { return info.param.description; });

}  // namespace
