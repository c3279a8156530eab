// A node killed outright (SIGKILL: power gone, the board's watchdog) at random points of
// a run with many uploads, again and again, then left to finish: no upload is lost, every
// file moved into the area has its record, and the database never holds part of one.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>

#include "records/file_list_record.h"
#include "tests/support/e2e_run.h"

namespace {

namespace fs = std::filesystem;

constexpr int kUploads = 300;
constexpr int kKills = 8;

std::string UploadName(int i) {
  std::string name = std::to_string(1000 + i);
  name += ".ZIP";
  return name;
}

// Names of the database's records, counted.
std::map<std::string, int> Recorded(const BoardTree& board) {
  std::map<std::string, int> names;
  for (const std::string& name : e2e::RecordNames(board)) ++names[name];
  return names;
}

// killed: the run may have died inside a record's write. The kernel copies a write page by
// page and a kill can stop it between two pages, so a record that straddles a page
// boundary can be left in part: the start of the record of an upload still waiting, which
// the next run's first record overwrites.
void ExpectConsistent(const BoardTree& board, const std::set<std::string>& uploads, bool killed) {
  std::vector<std::string> waiting = e2e::FilesIn(board.upload);
  std::vector<std::string> area = e2e::FilesIn(board.files);
  std::map<std::string, int> recorded = Recorded(board);
  std::string database = ReadFileBytes(board.Database());
  size_t part = database.size() % kFileListRecordSize;
  if (part != 0) {
    EXPECT_TRUE(killed) << "a part of a record";
    EXPECT_EQ((database.size() - part) % 4096 + part, 4096u) << "a part that ends off a page";
    std::string name =
        e2e::RecordAt(database, database.size() / kFileListRecordSize).FileName.str();
    EXPECT_EQ(std::count(waiting.begin(), waiting.end(), name), 1) << name;
  }
  for (const std::string& name : uploads) {
    bool in_upload = std::count(waiting.begin(), waiting.end(), name) == 1;
    bool in_area = std::count(area.begin(), area.end(), name) == 1;
    EXPECT_TRUE(in_upload != in_area) << name << (in_upload ? " is in both places" : " was lost");
    if (in_area) {
      EXPECT_GE(recorded[name], 1) << name << " was moved without its record";
    }
  }
}

TEST(Killed, AtRandomPointsAgainAndAgainLosesNothing) {
  BoardTree board;
  std::set<std::string> uploads;
  for (int i = 0; i < kUploads; ++i) {
    WriteFileBytes(board.upload / UploadName(i),
                   std::string(100 + 37 * i, static_cast<char>('a' + i % 26)));
    uploads.insert(UploadName(i));
  }
  std::mt19937 random(20240405);
  int killed = 0;
  for (int round = 0; round < kKills; ++round) {
    size_t waiting = e2e::FilesIn(board.upload).size();
    if (waiting == 0) break;
    // Kill once the run has moved `moves` files, after a few more looks at the directory.
    size_t moves =
        std::uniform_int_distribution<size_t>(0, std::min<size_t>(waiting - 1, 30))(random);
    int extra_looks = std::uniform_int_distribution<int>(0, 3)(random);
    e2e::RunSpec spec = e2e::BoardRun(board);
    spec.poll_ms = 0;
    bool sent = false;
    spec.tick = [&](pid_t pid) {
      if (sent || e2e::FilesIn(board.upload).size() > waiting - moves) return;
      if (extra_looks-- > 0) return;
      kill(pid, SIGKILL);
      sent = true;
    };
    e2e::RunResult run = e2e::Run(spec);
    ASSERT_FALSE(run.hung) << run.out;
    if (run.signal == SIGKILL) ++killed;
    SCOPED_TRACE("after kill round " + std::to_string(round));
    ExpectConsistent(board, uploads, run.signal == SIGKILL);
  }
  EXPECT_GT(killed, kKills / 2) << "the runs ended before they could be killed";

  // Left alone, the next run files whatever is still waiting.
  e2e::RunResult last = e2e::Run(e2e::BoardRun(board));
  ASSERT_FALSE(last.hung) << last.out;
  EXPECT_EQ(last.exit_code, 0) << last.out;
  EXPECT_TRUE(e2e::FilesIn(board.upload).empty());
  ExpectConsistent(board, uploads, false);
  // A kill between a record's append and its move files that upload again: it then has
  // two records. Nothing else repeats.
  for (const auto& [name, count] : Recorded(board)) {
    EXPECT_TRUE(uploads.count(name) == 1) << name;
    EXPECT_LE(count, 2) << name;
  }
}

}  // namespace
