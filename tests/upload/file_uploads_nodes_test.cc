// The filing run while another node files into the same area: that node's file arrives
// while this run waits for the database's lock, after the scan showed this run's names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process/program_end.h"
#include "tests/support/board_tree.h"
#include "tests/support/door_fixture.h"
#include "upload/file_uploads.h"

namespace {

namespace fs = std::filesystem;

// The host file system, counting the filing's locks of the database (the description
// pass opens it again, and locks it for each answer) and the reads of the change reports
// made while it is locked; with a staged file, the other node moves that file into the
// area while the run waits for its first lock of the database.
class WatchedDatabase : public RealFileSystem {
 public:
  WatchedDatabase() = default;
  WatchedDatabase(fs::path staged, fs::path area_file)
      : staged_(std::move(staged)), area_file_(std::move(area_file)) {}
  int Open(const std::string& path, FsOpen mode, int* handle) override {
    int error = RealFileSystem::Open(path, mode, handle);
    if (error == kDosOk && !filing_closed_ &&
        fs::path(path).filename() == BoardTree::kDatabaseName) {
      database_ = *handle;
    }
    return error;
  }
  int Close(int handle) override {
    if (handle == database_) {
      database_ = -1;
      filing_closed_ = true;
    }
    return RealFileSystem::Close(handle);
  }
  int Lock(int handle) override {
    if (handle != database_) return RealFileSystem::Lock(handle);
    if (database_locks++ == 0 && !staged_.empty()) fs::rename(staged_, area_file_);
    int error = RealFileSystem::Lock(handle);
    reads_under_lock.push_back(0);
    locked_ = true;
    return error;
  }
  // The other node holds the lock when the run first tries it, while it has a file to
  // move in; the run then waits in Lock.
  int TryLock(int handle, bool* taken) override {
    if (handle != database_) return RealFileSystem::TryLock(handle, taken);
    *taken = !(database_locks == 0 && !staged_.empty());
    return *taken ? Lock(handle) : kDosOk;
  }
  int Unlock(int handle) override {
    if (handle == database_) {
      ++database_unlocks;
      locked_ = false;
    }
    return RealFileSystem::Unlock(handle);
  }
  int Changes(std::vector<FsChange>* changes) override {
    if (locked_) ++reads_under_lock.back();
    return RealFileSystem::Changes(changes);
  }
  int database_locks = 0;
  int database_unlocks = 0;
  std::vector<int> reads_under_lock;  // one count per lock

 private:
  fs::path staged_, area_file_;
  int database_ = -1;
  bool filing_closed_ = false;  // the filing's handle of the database is closed
  bool locked_ = false;
};

// Files the tree's uploads on the given host file system, answering every prompt.
void FileTheUploads(BoardTree& tree, FileSystem& file_system) {
  DoorFixture t{file_system};
  ASSERT_EQ(t.dos.ChangeDir(tree.root.string()), kDosOk);
  t.AnswerEveryPrompt();
  try {
    FileUploads(t.door, t.archives, tree.Line());
  } catch (const RuntimeError& failure) {
    FAIL() << RuntimeErrorReport(failure);
  }
}

struct ArrivalCase {
  const char* upload;       // the host name the caller sent
  const char* other;        // the name the other node's file has in the area
  const char* filed_as;     // nullptr: deleted as a duplicate
  const char* description;  // of the case
  // The step's lock, and before it the lock under which an upload shown under an alias
  // is given its alias in the upload directory.
  int locks = 1;
};

class OtherNodeTest : public testing::TestWithParam<ArrivalCase> {};

TEST_P(OtherNodeTest, FilesUnderANameThatIsItsOwnAndLosesNothing) {
  const ArrivalCase& c = GetParam();
  BoardTree tree;
  WriteFileBytes(tree.upload / c.upload, "ours");
  WriteFileBytes(tree.root / "staged", "the other node's");
  WatchedDatabase file_system(tree.root / "staged", tree.files / c.other);
  FileTheUploads(tree, file_system);
  if (HasFatalFailure()) return;

  EXPECT_EQ(ReadFileBytes(tree.files / c.other), "the other node's");
  EXPECT_TRUE(fs::is_empty(tree.upload));
  std::vector<FileListRecord> records = tree.ReadDatabase();
  std::vector<std::string> log = tree.SysopLogLines();
  ASSERT_FALSE(log.empty());
  log.erase(log.begin());  // the board's own line
  if (c.filed_as == nullptr) {
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(log,
              std::vector<std::string>{" - Tamberlo uploaded a duplicate " + std::string(c.other)});
  } else {
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].FileName.str(), c.filed_as);
    EXPECT_EQ(ReadFileBytes(tree.files / c.filed_as), "ours");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], " - Tamberlo uploaded \"" + std::string(c.filed_as) + "\" = 0K");
  }
  // One lock for the whole step of each file: the append takes none of its own.
  EXPECT_EQ(file_system.database_locks, c.locks);
  EXPECT_EQ(file_system.database_unlocks, c.locks);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OtherNodeTest,
    testing::Values(
        ArrivalCase{"setup_version2.zip", "SETUP_~1.ZIP", "SETUP_~2.ZIP", "TheScansAliasTaken", 2},
        ArrivalCase{"setup_version2.zip", "SETUP_~3.ZIP", "SETUP_~1.ZIP", "AnotherAliasTaken", 2},
        ArrivalCase{"FOO.ZIP", "FOO.ZIP", nullptr, "ThePlainNameTaken"},
        ArrivalCase{"foo.zip", "FOO.ZIP", nullptr, "ThePlainNameTakenInAnotherCase"}),
    [](const testing::TestParamInfo<ArrivalCase>& info) { return info.param.description; });

TEST(FilingUnderTheLockTest, EachFileReadsTheChangeReportsOnceUnderTheLock) {
  BoardTree tree;
  WriteFileBytes(tree.upload / "one.zip", "1");
  WriteFileBytes(tree.upload / "two.zip", "2");
  WriteFileBytes(tree.upload / "AREADY.ZIP", "3");
  WriteFileBytes(tree.files / "AREADY.ZIP", "in the area");
  WatchedDatabase file_system;
  FileTheUploads(tree, file_system);
  if (HasFatalFailure()) return;
  EXPECT_EQ(file_system.reads_under_lock, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(tree.ReadDatabase().size(), 2u);
}

}  // namespace
