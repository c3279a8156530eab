// A node killed outright (SIGKILL: power gone, the board's watchdog) again and again, each
// time at a chosen system call of its run (a record's write, a rename in the upload
// directory or into the area, before or after it), then left to finish. The process kills
// itself at that call (RunSpec::kill_at), so where a kill lands depends on the run's own
// steps, never on how fast the machine is. What counts is what was lost: every upload ends
// in the area exactly once, none is deleted as a duplicate of another, every file of the
// area has exactly one record, and SYSOP.LOG holds whole lines only.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <random>
#include <set>
#include <string>

#include "records/file_list_record.h"
#include "tests/support/e2e_run.h"

namespace {

namespace fs = std::filesystem;

constexpr int kUploads = 36;
constexpr int kRounds = 14;

// Plain names, pairs that differ only in case and long names, so aliases are given.
std::vector<std::string> UploadNames() {
  std::vector<std::string> names;
  for (int i = 0; i < kUploads; ++i) {
    std::string number = std::to_string(10 + i);
    switch (i % 3) {
      case 0:
        names.push_back("MIX" + number + ".ZIP");
        names.push_back("mix" + number + ".zip");
        break;
      case 1:
        names.push_back("long upload name " + number + ".zip");
        break;
      default:
        names.push_back(number + ".ZIP");
    }
  }
  return names;
}

// Each upload's contents name it, so it is known under any name it is filed as.
std::string Contents(const std::string& name, size_t i) {
  std::string contents = "upload " + name + "\n";
  contents.resize(200 + 97 * i, static_cast<char>('a' + i % 26));
  return contents;
}

// Where each upload's contents are now: the names holding them in the upload directory
// and in the area.
struct Whereabouts {
  std::map<std::string, std::vector<std::string>> waiting, filed;
};

Whereabouts Find(const BoardTree& board) {
  Whereabouts where;
  for (const std::string& name : e2e::FilesIn(board.upload)) {
    where.waiting[ReadFileBytes(board.upload / name)].push_back(name);
  }
  for (const std::string& name : e2e::FilesIn(board.files)) {
    if (name == BoardTree::kDatabaseName) continue;
    where.filed[ReadFileBytes(board.files / name)].push_back(name);
  }
  return where;
}

// Nothing lost after a run that may have been killed: each upload is in exactly one
// place; each file of the area has exactly one record; a record names a file of the area,
// or (after a kill between a record and its move) one still waiting.
void ExpectNothingLost(const BoardTree& board, const std::set<std::string>& uploads) {
  Whereabouts where = Find(board);
  for (const std::string& contents : uploads) {
    size_t places = where.waiting[contents].size() + where.filed[contents].size();
    EXPECT_EQ(places, 1u) << contents.substr(0, contents.find('\n'))
                          << (places == 0 ? " was lost" : " is in more than one place");
  }
  std::map<std::string, int> records;
  for (const std::string& name : e2e::RecordNames(board)) ++records[name];
  for (const auto& [name, count] : records) {
    EXPECT_EQ(count, 1) << name << " has " << count << " records";
    EXPECT_TRUE(fs::exists(board.files / name) || fs::exists(board.upload / name))
        << name << " is recorded but is nowhere";
  }
  for (const std::string& name : e2e::FilesIn(board.files)) {
    if (name == BoardTree::kDatabaseName) continue;
    EXPECT_EQ(records[name], 1) << name;
  }
  EXPECT_EQ(ReadFileBytes(board.Database()).size() % kFileListRecordSize, 0u);
  // Whole lines only: each one the board's or one of ours.
  for (const std::string& line : board.SysopLogLines()) {
    EXPECT_TRUE(line == "Board started" || line.starts_with(" - Tamberlo ") ||
                line.starts_with(" - Totaling "))
        << "a line cut or glued: " << line;
  }
  EXPECT_TRUE(ReadFileBytes(board.SysopLog()).ends_with("\r\n"));
}

TEST(Killed, AtRandomPointsAgainAndAgainLosesNothing) {
  BoardTree board;
  std::set<std::string> uploads;
  std::vector<std::string> names = UploadNames();
  for (size_t i = 0; i < names.size(); ++i) {
    WriteFileBytes(board.upload / names[i], Contents(names[i], i));
    uploads.insert(Contents(names[i], i));
  }
  std::mt19937 random(20240405);
  for (int round = 0; round < kRounds; ++round) {
    size_t waiting = e2e::FilesIn(board.upload).size();
    if (waiting == 0) break;
    // A point somewhere in the run's first files: the earlier rounds' kills may have
    // renamed some uploads already, so renames are counted beyond the files waiting.
    const char* when = random() % 2 == 0 ? "before" : "after";
    const char* call = random() % 2 == 0 ? "rename" : "pwrite";
    size_t nth = 1 + random() % std::min<size_t>(waiting + 2, 12);
    e2e::RunSpec spec = e2e::BoardRun(board);
    spec.kill_at = e2e::Cat(when, " ", call, " ", std::to_string(nth));
    spec.timeout_ms = 120000;
    e2e::RunResult run = e2e::Run(spec);
    SCOPED_TRACE(e2e::Cat("round ", std::to_string(round), ", killed ", spec.kill_at));
    ASSERT_FALSE(run.hung) << run.out;
    ASSERT_TRUE(run.signal == SIGKILL || run.exit_code == 0) << run.out;
    ExpectNothingLost(board, uploads);
  }

  // Left alone, the next run files whatever is still waiting.
  e2e::RunSpec last_spec = e2e::BoardRun(board);
  last_spec.timeout_ms = 120000;
  e2e::RunResult last = e2e::Run(last_spec);
  ASSERT_FALSE(last.hung) << last.out;
  EXPECT_EQ(last.exit_code, 0) << last.out;
  EXPECT_TRUE(fs::is_empty(board.upload));
  ExpectNothingLost(board, uploads);
  Whereabouts where = Find(board);
  for (const std::string& contents : uploads) EXPECT_EQ(where.filed[contents].size(), 1u);
  EXPECT_EQ(e2e::RecordNames(board).size(), uploads.size());
}

}  // namespace
