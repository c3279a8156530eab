// A caller who leaves while the uploads are being filed (the line hung up, the board's
// SIGTERM, the time used up) still has every upload filed and credited: only the talking
// stops. The run then ends with the exit code of that end, asks for no description, and
// leaves the node's terminal as it found it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "records/real6.h"
#include "tests/support/archive_maker.h"
#include "tests/support/case_name.h"
#include "tests/support/e2e_run.h"
#include "upload/program_entry.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kUploads = {"ONE.ZIP", "TWO.ZIP", "THREE.ZIP", "FOUR.ZIP",
                                           "FIVE.ZIP"};
constexpr const char* kMatching = "Matching upload with log...";
// The clock stands still: no minute passes unless a case sets it on.
constexpr const char* kStoppedClock = "1992-04-05 10:15:00";

// The database's lock, taken as another node takes it: the run waits at its first file
// until it is let go.
class DatabaseLock {
 public:
  explicit DatabaseLock(const fs::path& database) : fd_(open(database.c_str(), O_RDWR)) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    taken_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLKW, &lock) == 0;
  }
  ~DatabaseLock() { Release(); }
  DatabaseLock(const DatabaseLock&) = delete;
  DatabaseLock& operator=(const DatabaseLock&) = delete;
  bool taken() const { return taken_; }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool taken_ = false;
};

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

struct LeavingCase {
  std::string name;
  // What happens while the run waits at its first file (for the lock, given).
  std::function<void(e2e::DoorProcess&, DatabaseLock&)> leave;
  int exit_code;
  size_t matched;  // "Matching upload with log..." lines the caller received
  // The run's database lock requests are held for the case to let go, and its clock is
  // the case's to set.
  bool steps_clock = false;
  // The uploads filed held, untested: the archives not read as the run was asked to end.
  size_t held = 0;
};

// SIGTERM while the run's request for the lock at its first step is held (the lock is
// free): filing goes on, as it waits for nothing, but no archive is read any more.
void BoardSendsSigterm(e2e::DoorProcess& door, DatabaseLock& lock) {
  lock.Release();
  ASSERT_TRUE(door.AwaitLockRequest()) << "the run ended before its first step";
  door.Signal(SIGTERM);
}

// The upload directory of the board under test, for the case that counts what is left in
// it.
fs::path upload_dir;

size_t UploadsLeft() {
  size_t left = 0;
  for (const auto& entry : fs::directory_iterator(upload_dir)) left += entry.is_regular_file();
  return left;
}

// The run's first poll counts its first minute mark, leaving 4 minutes. The others pass
// one at a time, each while a request of the run to lock the database is held, after a
// file's polls and before the next file's: the second to fifth files' first polls each
// see one, so the fifth file is filed but not announced. The uploads are archives: the
// run lets the lock go before it reads one, so each file's step asks for the lock anew
// (five plain files would be one batch under one request). A step asks twice where it
// begins a batch (it finds the file no duplicate before it reads it): always the first
// file's, and any other's whose batch the real clock ended. So a minute passes at the
// first file's second request and then at the first request made after a file left
// the upload directory, whatever the real clock did.
void MinutesPassWhileFiling(e2e::DoorProcess& door, DatabaseLock& lock) {
  lock.Release();  // the run's requests for it are held instead
  ASSERT_TRUE(door.AwaitLockRequest()) << "the run ended before its first step";
  door.LetLockRequestGo();
  size_t stepped_at = UploadsLeft() + 1;  // the first file's second request steps
  for (const char* time : {"1992-04-05 10:16:00", "1992-04-05 10:17:00", "1992-04-05 10:18:00",
                           "1992-04-05 10:19:00"}) {
    for (;;) {
      ASSERT_TRUE(door.AwaitLockRequest()) << "the run ended before " << time;
      if (UploadsLeft() < stepped_at) break;
      door.LetLockRequestGo();  // the same file's step asking again
    }
    stepped_at = UploadsLeft();
    door.SetClock(time);
    door.LetLockRequestGo();
  }
}

void PrintTo(const LeavingCase& c, std::ostream* os) { *os << c.name; }

class LeavingEarly : public testing::TestWithParam<LeavingCase> {};

TEST_P(LeavingEarly, EveryUploadIsFiledAndCreditedThenTheRunEnds) {
  const LeavingCase& c = GetParam();
  if (!fs::exists(e2e::kFakeTime)) GTEST_SKIP() << "libfaketime is not installed";
  BoardTree board;
  int64_t kilobytes = 0;
  for (size_t i = 0; i < kUploads.size(); ++i) {
    const std::string zip = MakeArchive({{"PART.TXT", std::string(1500 + 1024 * i, 'u')}}, "zip",
                                        "", "zip:compression=store");
    WriteFileBytes(board.upload / kUploads[i], zip);
    kilobytes += static_cast<int64_t>((zip.size() + 512) / 1024);
  }
  upload_dir = board.upload;
  e2e::Snapshot before = e2e::Take(board);
  e2e::RunSpec spec = e2e::BoardRun(board);
  spec.terminal = true;
  spec.faketime = kStoppedClock;
  if (c.steps_clock) {
    spec.faketime_file = board.root / "clock";
    spec.hold_locks_of = board.Database();
  }
  // Only the wall clock is set: waits on the line keep real time.
  spec.env["DONT_FAKE_MONOTONIC"] = "1";
  DatabaseLock lock(board.Database());
  ASSERT_TRUE(lock.taken());

  e2e::DoorProcess door(spec);
  ASSERT_TRUE(door.Await(kMatching)) << "the run did not reach its first file";
  c.leave(door, lock);
  lock.Release();
  const e2e::RunResult& run = door.Wait();

  ASSERT_FALSE(run.hung) << run.out;
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, c.exit_code) << run.out;
  EXPECT_EQ(run.modes_after, run.modes_before) << "the terminal was not restored";
  // The talking stopped at the end: no more files were announced and nothing was asked.
  EXPECT_EQ(Count(run.line, kMatching), c.matched) << run.line;
  EXPECT_EQ(run.line.find("Enter the description for"), std::string::npos) << run.line;
  EXPECT_EQ(run.out.find(kClosingBanner), std::string::npos);

  e2e::ExpectNothingLost(board, before);
  EXPECT_TRUE(e2e::FilesIn(board.upload).empty());
  std::vector<FileListRecord> records = board.ReadDatabase();
  ASSERT_EQ(records.size(), kUploads.size());
  size_t held = 0;
  for (const FileListRecord& record : records) {
    held += (record.FileFlags & kFileFlagHeld) != 0 ? 1 : 0;
    EXPECT_EQ(record.Description.str(), "?") << record.FileName.str();
    EXPECT_EQ(record.Uploader.str(), "John Smith");
    EXPECT_TRUE(fs::exists(board.files / record.FileName.str())) << record.FileName.str();
  }
  EXPECT_EQ(held, c.held);
  std::vector<std::string> log = board.SysopLogLines();
  ASSERT_EQ(log.size(), 1 + kUploads.size() + c.held + 1);
  for (size_t i = 0; i < c.held; ++i) {
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         " - Tamberlo held \"" + kUploads[i] +
                             "\": it could not be tested: the run was asked to end"),
              1)
        << kUploads[i];
  }
  const std::string totals =
      e2e::Cat(" - Totaling 5 files in ", std::to_string(kilobytes), " Kbytes - finished ");
  EXPECT_TRUE(log.back().starts_with(totals)) << log.back();
  UserRecord caller = board.ReadUser(1);
  EXPECT_EQ(caller.UploadCount, kUploads.size());
  EXPECT_EQ(RoundReal6(caller.UploadKilobytes), kilobytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LeavingEarly,
    testing::Values(LeavingCase{"CallerHangsUp",
                                [](e2e::DoorProcess& door, DatabaseLock&) { door.Hangup(); }, 1, 1},
                    LeavingCase{"BoardSendsSigterm", BoardSendsSigterm, 1, 1, true, 5},
                    LeavingCase{"TimeRunsOut", MinutesPassWhileFiling, 2, 4, true}),
    CaseName());

// SIGTERM while the run waits for another node's database lock ends the wait at once:
// the lock is never let go here, and the run still ends, with the signal's code, every
// upload left in the upload directory for the next run.
TEST(LeavingAtALockWait, SigtermEndsTheWaitAndLeavesTheUploads) {
  if (!fs::exists(e2e::kFakeTime)) GTEST_SKIP() << "libfaketime is not installed";
  BoardTree board;
  for (const std::string& name : kUploads) WriteFileBytes(board.upload / name, "plain " + name);
  e2e::Snapshot before = e2e::Take(board);
  e2e::RunSpec spec = e2e::BoardRun(board);
  spec.terminal = true;
  DatabaseLock lock(board.Database());
  ASSERT_TRUE(lock.taken());
  e2e::DoorProcess door(spec);
  ASSERT_TRUE(door.Await(kMatching)) << "the run did not reach its first file";
  door.Signal(SIGTERM);
  const e2e::RunResult& run = door.Wait();
  ASSERT_FALSE(run.hung) << run.out;
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_EQ(run.modes_after, run.modes_before) << "the terminal was not restored";
  e2e::ExpectNothingLost(board, before);
  EXPECT_EQ(e2e::FilesIn(board.upload).size(), kUploads.size());
  EXPECT_TRUE(board.ReadDatabase().empty());
  EXPECT_EQ(board.ReadUser(1).UploadCount, 0);
}

}  // namespace
