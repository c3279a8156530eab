// The filing run while another node files into the same area: that node's file arrives
// while this run waits for the database's lock, after the scan showed this run's names;
// and how long another node waits for that lock: a batch of files at most, let go before
// this run waits for its caller's line or reads an archive.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/process/program_end.h"
#include "tests/support/board_tree.h"
#include "tests/support/door_fixture.h"
#include "upload/file_uploads.h"
#include "upload/filing_batch.h"

namespace {

namespace fs = std::filesystem;

// The host file system, counting the filing's locks of the database (the description
// pass opens it again, and locks it for each answer), and the reads of the change reports
// and the moves made while it is locked; with a staged file, the other node moves that
// file into the area while the run waits for its first lock of the database. Each move
// may move a fake clock on.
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
    moves_under_lock.push_back(0);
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
  int Rename(const std::string& from, const std::string& to) override {
    if (locked_) ++moves_under_lock.back();
    if (clock != nullptr) clock->AdvanceMs(ms_per_move);
    return RealFileSystem::Rename(from, to);
  }
  bool locked() const { return locked_; }
  int database_locks = 0;
  int database_unlocks = 0;
  std::vector<int> reads_under_lock;  // one count per lock
  std::vector<int> moves_under_lock;
  FakeClock* clock = nullptr;
  int64_t ms_per_move = 0;

 private:
  fs::path staged_, area_file_;
  int database_ = -1;
  bool filing_closed_ = false;  // the filing's handle of the database is closed
  bool locked_ = false;
};

// Files the tree's uploads on the given host file system, answering every prompt.
void FileTheUploads(BoardTree& tree, FileSystem& file_system, int prompts = 20) {
  DoorFixture t{file_system};
  ASSERT_EQ(t.dos.ChangeDir(tree.root.string()), kDosOk);
  t.AnswerEveryPrompt(prompts);
  if (auto* watched = dynamic_cast<WatchedDatabase*>(&file_system)) watched->clock = &t.clock;
  try {
    FileUploads(t.door, t.line_wait, t.archives, tree.Parameters());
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

TEST(FilingUnderTheLockTest, EachBatchOfFilesReadsTheChangeReportsOnceUnderItsLock) {
  BoardTree tree;
  WriteFileBytes(tree.upload / "one.zip", "1");
  WriteFileBytes(tree.upload / "two.zip", "2");
  WriteFileBytes(tree.upload / "AREADY.ZIP", "3");
  WriteFileBytes(tree.files / "AREADY.ZIP", "in the area");
  WatchedDatabase file_system;
  FileTheUploads(tree, file_system);
  if (HasFatalFailure()) return;
  EXPECT_EQ(file_system.reads_under_lock, (std::vector<int>{1}));
  EXPECT_EQ(file_system.moves_under_lock, (std::vector<int>{2}));
  EXPECT_EQ(tree.ReadDatabase().size(), 2u);
}

// Another node asking for the lock while this run files waits at most a batch: the lock
// is let go after kFilingBatchFiles files, or after the file under way once
// kFilingBatchMs have passed, and taken again for the next.
struct BoundCase {
  const char* name;
  int uploads;
  int64_t ms_per_move;
  std::vector<int> moves_per_lock;
};

class BatchBoundTest : public testing::TestWithParam<BoundCase> {};

TEST_P(BatchBoundTest, AnotherNodeWaitsAtMostABatch) {
  const BoundCase& c = GetParam();
  BoardTree tree;
  for (int i = 0; i < c.uploads; ++i) tree.AddUpload("UP" + std::to_string(100 + i) + ".ZIP", 1);
  WatchedDatabase file_system;
  file_system.ms_per_move = c.ms_per_move;
  FileTheUploads(tree, file_system, c.uploads);
  if (HasFatalFailure()) return;
  // The filing's locks; each answer of the description pass locks for itself.
  const size_t batches = c.moves_per_lock.size();
  ASSERT_GE(file_system.moves_under_lock.size(), batches);
  EXPECT_EQ(std::vector<int>(file_system.moves_under_lock.begin(),
                             file_system.moves_under_lock.begin() + static_cast<long>(batches)),
            c.moves_per_lock);
  for (size_t i = 0; i < batches; ++i) EXPECT_EQ(file_system.reads_under_lock[i], 1) << i;
  EXPECT_EQ(tree.ReadDatabase().size(), static_cast<size_t>(c.uploads));
}

INSTANTIATE_TEST_SUITE_P(
    Table, BatchBoundTest,
    testing::Values(BoundCase{"ItsFiles", kFilingBatchFiles + 1, 0, {kFilingBatchFiles, 1}},
                    // Two fifths of the bound a move: the third ends the first batch.
                    BoundCase{"ItsMilliseconds", 5, kFilingBatchMs * 2 / 5, {3, 2}}),
    [](const testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

// A line with no room while the database is locked: a door waiting for it under the
// lock would wait out its 60 seconds and stop talking.
struct LineFullWhileLocked : FakeLine {
  explicit LineFullWhileLocked(const WatchedDatabase& disk) : disk(disk) {}
  const WatchedDatabase& disk;
  int full = 0;  // asks and sends answered without room
  void Update() {
    transmit_room = !disk.locked();
    full += !transmit_room;
  }
  bool HasRoom() override {
    Update();
    return FakeLine::HasRoom();
  }
  size_t Send(std::string_view bytes) override {
    Update();
    return FakeLine::Send(bytes);
  }
  bool WaitForRoom(int max_ms) override {
    Update();
    return FakeLine::WaitForRoom(max_ms);
  }
};

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class LineWaitTest : public testing::TestWithParam<bool> {};

TEST_P(LineWaitTest, ABatchEndsBeforeTheDoorWaitsForTheLine) {
  BoardTree tree;
  WriteFileBytes(tree.upload / "one.zip", "1");
  WriteFileBytes(tree.upload / "two.zip", "2");
  WatchedDatabase file_system;
  DoorFixture t{file_system};
  t.GoRemote();
  LineFullWhileLocked line(file_system);
  Door door{{t.door.session, t.clock, line, t.console, t.waiter, t.stop, &t.line_wait},
            t.environment,
            t.dos};
  door.session.OutBuffered = GetParam();
  ASSERT_EQ(t.dos.ChangeDir(tree.root.string()), kDosOk);
  t.AnswerEveryPrompt();
  try {
    FileUploads(door, t.line_wait, t.archives, tree.Parameters());
  } catch (const RuntimeError& failure) {
    FAIL() << RuntimeErrorReport(failure);
  }
  EXPECT_GT(line.full, 0);
  // The second file's text found the line full under the first batch's lock, which the
  // run let go; the second file had a batch of its own.
  EXPECT_EQ(Count(line.sent, "Matching upload with log..."), 2u) << line.sent;
  EXPECT_LT(t.clock.monotonic_ms, 60000);
  EXPECT_EQ(file_system.reads_under_lock.size() >= 2 ? file_system.reads_under_lock[1] : 0, 1);
  EXPECT_EQ(tree.ReadDatabase().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Table, LineWaitTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "OutBuffered" : "WaitingForRoom");
                         });

// The archive reader that notes whether the database was locked when it read a file
// past the short read that showed an archive.
struct NotingReader : FakeArchiveReader {
  explicit NotingReader(const WatchedDatabase& disk) : disk(disk) {}
  const WatchedDatabase& disk;
  std::vector<bool> locked_reading_on;
  ArchiveAnswer Read(const std::string& host_path, const ArchiveQuestion& question) override {
    ArchiveAnswer answer = FakeArchiveReader::Read(host_path, question);
    if (answer.archive) locked_reading_on.push_back(disk.locked());
    return answer;
  }
};

TEST(FilingUnderTheLockTest, ABatchEndsBeforeAnArchiveIsRead) {
  BoardTree tree;
  WriteFileBytes(tree.upload / "a.zip", "plain");
  WriteFileBytes(tree.upload / "b.zip", "an archive");
  WriteFileBytes(tree.upload / "c.zip", "plain");
  WatchedDatabase file_system;
  DoorFixture t{file_system};
  NotingReader archives(file_system);
  archives.answers[(tree.upload / "b.zip").string()] =
      ArchiveAnswered(true, false, "", ArchiveTest::kPassed);
  ASSERT_EQ(t.dos.ChangeDir(tree.root.string()), kDosOk);
  t.AnswerEveryPrompt();
  try {
    FileUploads(t.door, t.line_wait, archives, tree.Parameters());
  } catch (const RuntimeError& failure) {
    FAIL() << RuntimeErrorReport(failure);
  }
  EXPECT_EQ(archives.asked.size(), 3u);
  EXPECT_EQ(archives.locked_reading_on, std::vector<bool>{false});
  // a.zip's batch, let go before b.zip was read; b.zip's, which c.zip joined.
  ASSERT_GE(file_system.moves_under_lock.size(), 2u);
  EXPECT_EQ(file_system.moves_under_lock[0], 1);
  EXPECT_EQ(file_system.moves_under_lock[1], 2);
  EXPECT_EQ(tree.ReadDatabase().size(), 3u);
}

}  // namespace
