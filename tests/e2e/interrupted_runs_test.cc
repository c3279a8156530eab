// A run ended at a chosen point (SIGKILL at a system call, as power loss or the board's
// watchdog would end it), then run again with the same parameters: the rerun files every
// upload the first did not, deletes none as a duplicate of a file the first moved in, and
// leaves one record per file.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/board_node.h"
#include "tests/support/case_name.h"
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

// Two nodes of one board filing into its area, each with its own caller.
const std::vector<TestUser> kTwoCallers = {{"SYSOP"}, {"ANN ARBOR"}, {"BOB BAKER"}};
const std::vector<std::string> kUploaderOf = {"Sysop", "Ann Arbor", "Bob Baker"};

struct NodeRun {
  BoardNode dirs;
  e2e::RunSpec spec;
};

NodeRun MakeNodeRun(const BoardTree& board, int caller) {
  NodeRun node;
  const std::string name = e2e::Cat("node", std::to_string(caller));
  node.dirs = MakeBoardNode(
      board, name, e2e::Cat("04-05-92 10:14 2400 Node1 #", std::to_string(caller), "\r\n"));
  node.spec.args = e2e::Parameters(board.Line());
  node.spec.args[0] = node.dirs.upload.string() + "/";
  node.spec.args[7] = node.dirs.logs.string() + "/";
  node.spec.cwd = node.dirs.dir;
  node.spec.describe = e2e::AnswerFor;
  return node;
}

// The upload of a caller: its first line names the caller.
void SendFrom(const NodeRun& node, int caller, const std::string& name, size_t size) {
  std::string contents = e2e::Cat("sent by caller ", std::to_string(caller), "\n");
  contents.resize(size, 'x');
  WriteFileBytes(node.dirs.upload / name, contents);
}

// Every file of the area has exactly one record, which names the caller who sent it and
// holds its answer; no record names a file that is not there. Gives each caller's files.
std::map<int, std::vector<std::string>> ExpectOneRecordPerFileOfItsCaller(const BoardTree& board) {
  std::map<std::string, int> records;
  std::map<int, std::vector<std::string>> filed_by;
  for (const FileListRecord& record : board.ReadDatabase()) {
    const std::string name = record.FileName.str();
    SCOPED_TRACE("record of " + name);
    ++records[name];
    EXPECT_TRUE(fs::exists(board.files / name)) << "names no file of the area";
    if (!fs::exists(board.files / name)) continue;
    const std::string contents = ReadFileBytes(board.files / name);
    const int caller = contents[15] - '0';
    EXPECT_EQ(record.Uploader.str(), kUploaderOf.at(static_cast<size_t>(caller)));
    EXPECT_EQ(record.Description.str(), e2e::AnswerFor(name));
    filed_by[caller].push_back(name);
  }
  for (const std::string& name : e2e::FilesIn(board.files)) {
    if (name != BoardTree::kDatabaseName) {
      EXPECT_EQ(records[name], 1) << name;
    }
  }
  return filed_by;
}

struct TakenName {
  const char* name;
  const char* upload;   // both callers send it
  const char* kill_at;  // the first node's run ends between the record and the move
  bool both_filed;      // an alias: the first caller's upload is filed too, under another
};

void PrintTo(const TakenName& taken, std::ostream* os) { *os << taken.name; }

class RecordWithoutItsMove : public testing::TestWithParam<TakenName> {};

// Node 1 is killed after the record of its upload and before the move; node 2 then files
// its own upload under that name; node 1 runs again. The record left without its file is
// the second node's then, and the first caller's upload is not taken for a duplicate of
// the other caller's file under an alias both were given.
TEST_P(RecordWithoutItsMove, ThenAnotherNodeFilesTheNameAndEachFileHasOneRecordOfItsCaller) {
  const TakenName& taken = GetParam();
  BoardTree board(kTwoCallers, 0);
  WriteFileBytes(board.SysopLog(), "");
  NodeRun first = MakeNodeRun(board, 1);
  NodeRun second = MakeNodeRun(board, 2);
  SendFrom(first, 1, taken.upload, 1500);
  SendFrom(second, 2, taken.upload, 2700);

  e2e::RunSpec killed_spec = first.spec;
  killed_spec.kill_at = taken.kill_at;
  e2e::RunResult killed = e2e::Run(killed_spec);
  ASSERT_EQ(killed.signal, SIGKILL) << killed.out;
  ASSERT_EQ(e2e::RecordNames(board).size(), 1u);
  ExpectNormalEnd(e2e::Run(second.spec));
  e2e::RunResult rerun = e2e::Run(first.spec);
  ExpectNormalEnd(rerun);

  std::map<int, std::vector<std::string>> filed_by = ExpectOneRecordPerFileOfItsCaller(board);
  EXPECT_EQ(filed_by[2].size(), 1u);
  EXPECT_EQ(filed_by[1].size(), taken.both_filed ? 1u : 0u);
  EXPECT_TRUE(e2e::FilesIn(first.dirs.upload).empty());
  EXPECT_TRUE(e2e::FilesIn(second.dirs.upload).empty());
  int duplicates = 0;
  for (const std::string& line : board.SysopLogLines()) {
    if (line.find("duplicate") != std::string::npos) ++duplicates;
  }
  EXPECT_EQ(duplicates, taken.both_filed ? 0 : 1);
  // Neither caller is asked about the other's file.
  for (const std::string& name : filed_by[2]) {
    EXPECT_EQ(rerun.line.find("description for " + name), std::string::npos) << rerun.line;
  }
  EXPECT_EQ(board.ReadUser(1).UploadCount, taken.both_filed ? 1 : 0);
  EXPECT_EQ(board.ReadUser(2).UploadCount, 1);
}

INSTANTIATE_TEST_SUITE_P(Names, RecordWithoutItsMove,
                         testing::Values(TakenName{"AnAliasBothWereGiven", "longname1.zip",
                                                   "before rename 2 LONGNA~1.ZIP", true},
                                         TakenName{"APlainName", "SAME.ZIP",
                                                   "before rename 1 SAME.ZIP", false}),
                         CaseName());

struct HalfMove {
  const char* name;
  const char* upload;
  const char* kill_at;  // between the link and the unlink of the move
};

void PrintTo(const HalfMove& half, std::ostream* os) { *os << half.name; }

class MoveByLinkAndUnlink : public testing::TestWithParam<HalfMove> {};

// Where the file system cannot rename without replacing, a move is a link into the area
// and an unlink of the upload. A run ended between the two leaves the upload under both
// names; the rerun finishes that move: one name, one record, the caller credited once.
TEST_P(MoveByLinkAndUnlink, EndedBetweenTheTwoIsFinishedByTheRerun) {
  BoardTree board;
  WriteFileBytes(board.upload / GetParam().upload, std::string(3000, 'h'));
  board.AddUpload("OTHER.ZIP", 1000);
  e2e::RunSpec spec = e2e::BoardRun(board);
  spec.no_rename_noreplace = true;
  e2e::RunSpec killed_spec = spec;
  killed_spec.kill_at = GetParam().kill_at;
  e2e::RunResult killed = e2e::Run(killed_spec);
  ASSERT_EQ(killed.signal, SIGKILL) << killed.out;
  ASSERT_FALSE(fs::is_empty(board.upload));

  ExpectNormalEnd(e2e::Run(spec));

  EXPECT_TRUE(fs::is_empty(board.upload));
  std::vector<std::string> area;
  for (const std::string& name : e2e::FilesIn(board.files)) {
    if (name != BoardTree::kDatabaseName) area.push_back(name);
  }
  EXPECT_EQ(area.size(), 2u);
  std::map<std::string, int> records;
  for (const std::string& name : e2e::RecordNames(board)) ++records[name];
  EXPECT_EQ(records.size(), 2u);
  for (const std::string& name : area) EXPECT_EQ(records[name], 1) << name;
  for (const std::string& line : board.SysopLogLines()) {
    EXPECT_EQ(line.find("duplicate"), std::string::npos) << line;
  }
  EXPECT_EQ(board.ReadUser(1).UploadCount, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, MoveByLinkAndUnlink,
    testing::Values(HalfMove{"APlainName", "A.ZIP", "after link 1 A.ZIP"},
                    HalfMove{"AnAlias", "longname1.zip", "after link 2 LONGNA~1.ZIP"},
                    // The upload given its alias as its name in the upload directory.
                    HalfMove{"AnAliasGivenOnTheHost", "longname1.zip",
                             "after link 1 LONGNA~1.ZIP"}),
    CaseName());

}  // namespace
