// A run ended at a chosen point (SIGKILL at a system call, as power loss or the board's
// watchdog would end it), then run again with the same parameters: the rerun files every
// upload the first did not, deletes none as a duplicate of a file the first moved in, and
// leaves one record per file.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/e2e_run.h"

namespace {

namespace fs = std::filesystem;

// The contents of every file of the area but the database, by name.
std::map<std::string, std::string> AreaContents(const BoardTree& board) {
  std::map<std::string, std::string> contents;
  for (const std::string& name : e2e::FilesIn(board.files)) {
    if (name != BoardTree::kDatabaseName) contents[name] = ReadFileBytes(board.files / name);
  }
  return contents;
}

e2e::RunResult RunKilledAt(const BoardTree& board, const std::string& point) {
  e2e::RunSpec spec = e2e::BoardRun(board);
  spec.kill_at = point;
  return e2e::Run(spec);
}

void ExpectNormalEnd(const e2e::RunResult& run) {
  ASSERT_FALSE(run.hung) << run.out;
  EXPECT_EQ(run.exit_code, 0) << run.out;
}

// Two uploads whose names differ only in case: the second is filed under an alias. A run
// ended right after the first went into the area leaves the second to the rerun.
TEST(InterruptedRuns, AnAliasStaysTheSameInTheRerun) {
  BoardTree board;
  WriteFileBytes(board.upload / "MIX05.ZIP", std::string(1000, 'U'));
  WriteFileBytes(board.upload / "mix05.zip", std::string(2000, 'l'));

  e2e::RunResult killed = RunKilledAt(board, "after rename 1 MIX05.ZIP");
  ASSERT_EQ(killed.signal, SIGKILL) << killed.out;
  ASSERT_TRUE(fs::exists(board.files / "MIX05.ZIP"));
  e2e::RunResult rerun = e2e::Run(e2e::BoardRun(board));

  ExpectNormalEnd(rerun);
  EXPECT_EQ(AreaContents(board),
            (std::map<std::string, std::string>{{"MIX05.ZIP", std::string(1000, 'U')},
                                                {"MIX05~1.ZIP", std::string(2000, 'l')}}));
  EXPECT_EQ(e2e::RecordNames(board), (std::vector<std::string>{"MIX05.ZIP", "MIX05~1.ZIP"}));
  EXPECT_TRUE(fs::is_empty(board.upload));
  for (const std::string& line : board.SysopLogLines()) {
    EXPECT_EQ(line.find("duplicate"), std::string::npos) << line;
  }
}

// Ended after a record's append and before its move, with or without its SYSOP.LOG line.
TEST(InterruptedRuns, AnUploadRecordedButNotMovedHasOneRecordAfterTheRerun) {
  for (const char* point : {"after pwrite 1", "before rename 1 A.ZIP"}) {
    SCOPED_TRACE(point);
    BoardTree board;
    board.AddUpload("A.ZIP", 1000);
    board.AddUpload("B.ZIP", 2000);

    e2e::RunResult killed = RunKilledAt(board, point);
    ASSERT_EQ(killed.signal, SIGKILL) << killed.out;
    ASSERT_EQ(e2e::RecordNames(board), std::vector<std::string>{"A.ZIP"});
    ASSERT_TRUE(fs::exists(board.upload / "A.ZIP"));
    e2e::RunResult rerun = e2e::Run(e2e::BoardRun(board));

    ExpectNormalEnd(rerun);
    EXPECT_EQ(e2e::RecordNames(board), (std::vector<std::string>{"A.ZIP", "B.ZIP"}));
    EXPECT_TRUE(fs::exists(board.files / "A.ZIP"));
    EXPECT_TRUE(fs::exists(board.files / "B.ZIP"));
    for (const FileListRecord& record : board.ReadDatabase()) {
      EXPECT_EQ(record.Description.str(), e2e::AnswerFor(record.FileName.str()));
    }
    // The rerun filed both, so it credits both.
    EXPECT_EQ(board.ReadUser(1).UploadCount, 2);
  }
}

// A line cut short by a kill is closed before the next run's first line.
TEST(InterruptedRuns, ALogLineCutShortIsClosedBeforeTheNextLine) {
  for (const char* cut :
       {" - Tamberlo uploaded \"OLD.Z", " - Tamberlo uploaded \"OLD.ZIP\" = 1K\r"}) {
    SCOPED_TRACE(cut);
    BoardTree board;
    WriteFileBytes(board.SysopLog(), std::string("Board started\r\n") + cut);
    board.AddUpload("A.ZIP", 1000);

    ExpectNormalEnd(e2e::Run(e2e::BoardRun(board)));

    std::string log = ReadFileBytes(board.SysopLog());
    std::string whole_cut = cut;
    if (whole_cut.back() == '\r') whole_cut.pop_back();
    EXPECT_TRUE(log.starts_with(
        e2e::Cat("Board started\r\n", whole_cut, "\r\n - Tamberlo uploaded \"A.ZIP\" = 1K\r\n")))
        << log;
  }
}

}  // namespace
