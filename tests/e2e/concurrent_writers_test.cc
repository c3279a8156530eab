// Other writers of the board's files while a run goes on: a second node of the same
// caller, the board or a user editor changing USER.LST, the sysop packing the database.
// The test holds the lock a run is about to take, sees it wait there (the kernel's list
// of lock waiters), makes its change and lets it go on; so every interleaving is made by
// events, never by timing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "records/real6.h"
#include "records/user_record.h"
#include "tests/support/board_node.h"
#include "tests/support/e2e_run.h"
#include "tests/support/held_lock.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCaller = 1;
constexpr uint64_t kCallerAt = 585 * kCaller;
// A byte of the caller's record that no run changes: a field of the board's own.
constexpr int kBoardsByte = 300;

// Writes bytes into a file at offset, as another program changing it in place.
void WriteAt(const fs::path& path, uint64_t offset, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
            static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// Where two files' bytes differ, for a failure's message: empty when they are equal.
std::string Differences(const std::string& is, const std::string& expected) {
  std::string text;
  if (is.size() != expected.size()) {
    text =
        e2e::Cat(std::to_string(is.size()), " bytes, not ", std::to_string(expected.size()), "; ");
  }
  int shown = 0;
  for (size_t at = 0; at < std::min(is.size(), expected.size()) && shown < 12; ++at) {
    if (is[at] == expected[at]) continue;
    text +=
        e2e::Cat("byte ", std::to_string(at), " is ", std::to_string(static_cast<uint8_t>(is[at])),
                 ", not ", std::to_string(static_cast<uint8_t>(expected[at])), "; ");
    ++shown;
  }
  return text;
}

std::string Uint16Bytes(uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// Runs of the binary in threads of their own, each served there to its end.
class Runs {
 public:
  ~Runs() { Join(); }
  void Start(const e2e::RunSpec& spec) {
    results_.emplace_back();
    ends_.push_back(std::make_unique<std::atomic<bool>>(false));
    size_t n = results_.size() - 1;
    threads_.emplace_back([this, spec, n] {
      results_[n] = e2e::Run(spec);
      *ends_[n] = true;
    });
  }
  // Until the event has happened or every run has ended (each has its hard time limit);
  // true for the event. Looks again a millisecond apart: the pause only paces the looks.
  bool Until(const std::function<bool()>& event) {
    for (;;) {
      if (event()) return true;
      bool all_ended = true;
      for (const auto& ended : ends_) all_ended = all_ended && *ended;
      if (all_ended) return event();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  const std::vector<e2e::RunResult>& Join() {
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    return results_;
  }

 private:
  std::vector<e2e::RunResult> results_ = std::vector<e2e::RunResult>();
  std::vector<std::unique_ptr<std::atomic<bool>>> ends_;
  std::vector<std::thread> threads_;
};

void ExpectEndedWell(const std::vector<e2e::RunResult>& results) {
  for (const e2e::RunResult& result : results) {
    EXPECT_FALSE(result.hung) << result.out;
    EXPECT_EQ(result.exit_code, 0) << result.out;
  }
}

// A second node of the board, its CALLERS.LOG naming the same caller.
e2e::RunSpec SecondNode(const BoardTree& board) {
  BoardNode node = MakeBoardNode(board, "node2", "04-05-92 10:03 JOHN SMITH #1\r\n");
  e2e::RunSpec spec = e2e::BoardRun(board);
  spec.args[0] = node.upload.string() + "/";
  spec.args[7] = node.logs.string() + "/";
  spec.cwd = node.dir;
  return spec;
}

const std::vector<TestUser> kUsers = {{"SYSOP"}, {"JOHN SMITH", false, 40, 7}};

TEST(ConcurrentWriters, TwoNodesOfOneCallerCreditingAtOnceBothLand) {
  BoardTree board(kUsers, kCaller);
  const std::string users_before = ReadFileBytes(board.UserFile());
  e2e::RunSpec second = SecondNode(board);
  board.AddUpload("FIRST1.ZIP", 2048);
  board.AddUpload("FIRST2.ZIP", 3072);
  WriteFileBytes(fs::path(second.args[0]) / "SECOND1.ZIP", std::string(5120, 's'));

  // Both nodes read the caller's record and wait at their first file; then both file and
  // come to the credit while the caller's record is locked, so they credit at once.
  HeldLock database(board.Database());
  HeldLock record(board.UserFile(), kCallerAt, 585);
  ASSERT_TRUE(database.held() && record.held());
  Runs runs;
  runs.Start(e2e::BoardRun(board));
  runs.Start(second);
  EXPECT_TRUE(runs.Until([&] { return LockWaiters(board.Database()) == 2; }));
  database.Release();
  EXPECT_TRUE(runs.Until([&] { return LockWaiters(board.UserFile()) == 2; }));
  record.Release();
  ExpectEndedWell(runs.Join());

  UserRecord caller = board.ReadUser(kCaller);
  EXPECT_EQ(caller.UploadCount, 7 + 3);
  EXPECT_EQ(RoundReal6(caller.UploadKilobytes), 40 + 2 + 3 + 5);
  std::string users = ReadFileBytes(board.UserFile());
  std::string expected = users_before;
  expected.replace(kCallerAt, 585, UserRecordBytes({"JOHN SMITH", false, 40 + 2 + 3 + 5, 7 + 3}));
  EXPECT_EQ(Differences(users, expected), "");
}

// The test holds the database's lock; once the run waits there to file, the test does
// what another writer did meanwhile and lets the run go on to its end.
void FileAfter(const BoardTree& board, const std::function<void()>& meanwhile) {
  HeldLock database(board.Database());
  ASSERT_TRUE(database.held());
  Runs runs;
  runs.Start(e2e::BoardRun(board));
  ASSERT_TRUE(runs.Until([&] { return LockWaiters(board.Database()) == 1; }));
  meanwhile();
  database.Release();
  ExpectEndedWell(runs.Join());
}

// The board or a user editor changes the caller's record while the run files: a field of
// its own and the counters themselves. The credit is added to the record as it is then.
TEST(ConcurrentWriters, AChangeMadeToTheCallersRecordMeanwhileIsKept) {
  BoardTree board(kUsers, kCaller);
  board.AddUpload("NEW.ZIP", 2048);
  ASSERT_NO_FATAL_FAILURE(FileAfter(board, [&] {
    WriteAt(board.UserFile(), kCallerAt + kBoardsByte, "\x5A");
    WriteAt(board.UserFile(), kCallerAt + 474, Uint16Bytes(20));
  }));

  std::string record = ReadFileBytes(board.UserFile()).substr(kCallerAt, 585);
  EXPECT_EQ(record[kBoardsByte], '\x5A');
  UserRecord caller = board.ReadUser(kCaller);
  EXPECT_EQ(caller.UploadCount, 20 + 1);
  EXPECT_EQ(RoundReal6(caller.UploadKilobytes), 40 + 2);
}

// A user editor saves USER.LST as a new file renamed over the old one while the run
// files: the credit goes into the file that is USER.LST when the run credits.
TEST(ConcurrentWriters, AUserFileReplacedByRenameMeanwhileGetsTheCredit) {
  BoardTree board(kUsers, kCaller);
  board.AddUpload("NEW.ZIP", 2048);
  std::string saved;
  ASSERT_NO_FATAL_FAILURE(FileAfter(board, [&] {
    saved = ReadFileBytes(board.UserFile());
    saved[kCallerAt + kBoardsByte] = '\x5A';
    WriteFileBytes(board.users / "USER.NEW", saved);
    fs::rename(board.users / "USER.NEW", board.UserFile());
  }));

  std::string expected = saved;
  std::string credited = UserRecordBytes({"JOHN SMITH", false, 40 + 2, 7 + 1});
  credited[kBoardsByte] = '\x5A';
  expected.replace(kCallerAt, 585, credited);
  EXPECT_EQ(Differences(ReadFileBytes(board.UserFile()), expected), "");
}

FileListRecord Record(const std::string& name, const std::string& uploader,
                      const std::string& description) {
  FileListRecord record;
  record.FileName = std::string_view(name);
  record.Description = std::string_view(description);
  record.SizeBlocks = 3;
  record.Uploader = std::string_view(uploader);
  record.UploadDate = "04/01/92";
  record.UploadDay = 2647;
  record.FileFlags = 0x01;
  return record;
}

// The pass asks for NEW.ZIP's description; at the prompt the test does what another
// writer did meanwhile, then the caller answers.
e2e::RunResult AnswerAfter(const BoardTree& board, const std::function<void()>& meanwhile) {
  e2e::RunSpec spec = e2e::BoardRun(board);
  spec.describe = nullptr;
  e2e::DoorProcess run(spec);
  EXPECT_TRUE(run.Await("Enter the description for NEW.ZIP\r\n=>"));
  meanwhile();
  run.Type("About NEW.ZIP\r");
  return run.Wait();
}

TEST(ConcurrentWriters, TheDescriptionPassKeepsADownloadCountRaisedMeanwhile) {
  BoardTree board(kUsers, kCaller);
  board.AddUpload("NEW.ZIP", 2048);
  e2e::RunResult result = AnswerAfter(board, [&] {
    // The board counts a download of the new file.
    WriteAt(board.Database(), 92, Uint16Bytes(3));
  });
  ExpectEndedWell({result});
  std::vector<FileListRecord> records = board.ReadDatabase();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Description.str(), "About NEW.ZIP");
  EXPECT_EQ(records[0].Tally, 3);
}

// The database changes while the caller types: the sysop packs it (the records move,
// and another node appends behind them), or another node of the same caller has the
// record described first. The answer goes to the caller's record of that name that still
// reads "?", wherever it is now; when there is none it is written nowhere, and SYSOP.LOG
// says so.
TEST(ConcurrentWriters, TheDescriptionPassAfterAPackFindsTheRecordOrLeavesItUnwritten) {
  const FileListRecord gone = Record("GONE.ZIP", "Mary Jones", "Deleted by the pack");
  const FileListRecord hers = Record("HERS.ZIP", "Mary Jones", "?");
  const FileListRecord other = Record("OTHER.ZIP", "Mary Jones", "?");
  const std::string theirs = "\x06Theirs";
  struct Case {
    const char* name;
    // The database meanwhile, from its records: GONE.ZIP, HERS.ZIP and the run's NEW.ZIP.
    std::function<std::string(const std::string& gone, const std::string& hers,
                              const std::string& ours)>
        meanwhile;
    int answered;  // the record that takes the answer; -1: none
  };
  const Case cases[] = {
      {"the record moved",
       [&](const std::string&, const std::string& h, const std::string& ours) {
         return h + ours + FileListRecordBytes(other);
       },
       1},
      {"the record deleted",
       [&](const std::string&, const std::string& h, const std::string&) {
         return h + FileListRecordBytes(other);
       },
       -1},
      {"the record described by another node",
       [&](const std::string& g, const std::string& h, std::string ours) {
         return g + h + ours.replace(13, theirs.size(), theirs);
       },
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardTree board(kUsers, kCaller);
    WriteFileBytes(board.Database(), FileListRecordBytes(gone) + FileListRecordBytes(hers));
    board.AddUpload("NEW.ZIP", 2048);
    std::string changed;
    e2e::RunResult result = AnswerAfter(board, [&] {
      std::string database = ReadFileBytes(board.Database());
      ASSERT_EQ(database.size(), 3u * 147);
      changed =
          c.meanwhile(database.substr(0, 147), database.substr(147, 147), database.substr(2 * 147));
      WriteFileBytes(board.Database(), changed);
    });
    ExpectEndedWell({result});

    std::string expected = changed;
    const std::string answer =
        "\x0D"
        "About NEW.ZIP";
    if (c.answered >= 0) expected.replace(147 * c.answered + 13, answer.size(), answer);
    EXPECT_EQ(Differences(ReadFileBytes(board.Database()), expected), "");
    std::vector<std::string> lines = board.SysopLogLines();
    ASSERT_FALSE(lines.empty());
    if (c.answered >= 0) {
      EXPECT_EQ(lines.back().find("NEW.ZIP"), std::string::npos) << lines.back();
    } else {
      EXPECT_EQ(lines.back(),
                " - Tamberlo could not write the description of NEW.ZIP: its record has changed");
    }
  }
}

// The caller's answer is on the line, with its line end, before the run waits for
// another node's lock of the database to write it.
TEST(ConcurrentWriters, AnAnswerReachesTheLineBeforeTheRunWaitsForTheLock) {
  BoardTree board(kUsers, kCaller);
  board.AddUpload("NEW.ZIP", 2048);
  e2e::RunSpec spec = e2e::BoardRun(board);
  spec.describe = nullptr;  // typed here
  e2e::DoorProcess run(spec);
  ASSERT_TRUE(run.Await("Enter the description for NEW.ZIP\r\n=>"));
  HeldLock database(board.Database());
  ASSERT_TRUE(database.held());
  run.Type("A fine file\r");
  EXPECT_TRUE(run.Await("A fine file\r\n"));
  database.Release();
  const e2e::RunResult& result = run.Wait();
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(board.ReadDatabase().back().Description, "A fine file");
}

}  // namespace
