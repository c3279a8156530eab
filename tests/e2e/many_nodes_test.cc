// Six nodes of one board file at once: each has its own caller, line, upload directory and
// caller log; all share the file area, its database, the user file and SYSOP.LOG (linked
// into each node's log directory, since a node finds both logs there).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "records/file_list_record.h"
#include "records/real6.h"
#include "records/user_record.h"
#include "tests/support/board_node.h"
#include "tests/support/clashing_uploads.h"
#include "tests/support/e2e_run.h"

namespace {

namespace fs = std::filesystem;

constexpr int kNodes = 6;
constexpr int kUploadsEach = 100;

const std::vector<TestUser> kUsers = {{"SYSOP"},      {"ANN ARBOR"},    {"BOB BAKER"},
                                      {"CY CLOPS"},   {"DEE DEE RAMO"}, {"EVE O'NEILL"},
                                      {"FAY-LYNN WU"}};
const std::vector<std::string> kUploaders = {
    "Sysop", "Ann Arbor", "Bob Baker", "Cy Clops", "Dee Dee Ramo", "Eve O'neill", "Fay-lynn Wu"};

std::string UploadName(int node, int i) {
  return e2e::Cat("N", std::to_string(node), "F", std::to_string(i), ".ZIP");
}

struct Node {
  BoardNode dirs;
  int caller;
  std::vector<std::string> args;
  e2e::RunResult result;
};

// Node n has caller n + 1 and its own directories; uploads are added by the test.
std::vector<Node> MakeNodes(const BoardTree& board) {
  std::vector<Node> nodes(kNodes);
  for (int n = 0; n < kNodes; ++n) {
    Node& node = nodes[n];
    node.caller = n + 1;
    node.dirs =
        MakeBoardNode(board, e2e::Cat("node", std::to_string(n)),
                      e2e::Cat("04-05-92 10:14 2400 Node1 #", std::to_string(node.caller), "\r\n"));
    node.args = e2e::Parameters(board.Line());
    node.args[0] = node.dirs.upload.string() + "/";
    node.args[7] = node.dirs.logs.string() + "/";
  }
  return nodes;
}

// Every node's run at once; each ends well and leaves its upload directory empty.
void RunAll(std::vector<Node>& nodes) {
  std::vector<std::thread> runs;
  for (Node& node : nodes) {
    runs.emplace_back([&node] {
      e2e::RunSpec spec;
      spec.args = node.args;
      spec.cwd = node.dirs.dir;
      spec.describe = e2e::AnswerFor;
      spec.timeout_ms = 60000;
      node.result = e2e::Run(spec);
    });
  }
  for (std::thread& run : runs) run.join();
  for (const Node& node : nodes) {
    SCOPED_TRACE(e2e::Cat("node of caller ", std::to_string(node.caller)));
    EXPECT_FALSE(node.result.hung) << node.result.out;
    EXPECT_EQ(node.result.exit_code, 0) << node.result.out;
    EXPECT_TRUE(e2e::FilesIn(node.dirs.upload).empty());
  }
}

// SYSOP.LOG's lines, each checked to be whole.
std::multiset<std::string> LogLines(const BoardTree& board) {
  std::string log = ReadFileBytes(board.SysopLog());
  EXPECT_TRUE(log.ends_with("\r\n"));
  std::multiset<std::string> lines;
  for (size_t at = 0; at < log.size();) {
    size_t end = log.find("\r\n", at);
    if (end == std::string::npos) end = log.size();
    lines.insert(log.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

TEST(ManyNodes, FileIntoOneAreaAtOnceAndLoseNothing) {
  BoardTree board(kUsers, 0);
  std::string users_before = ReadFileBytes(board.UserFile());
  WriteFileBytes(board.SysopLog(), "Board started\r\n");
  std::vector<Node> nodes = MakeNodes(board);
  std::map<std::string, int> uploader_of;  // upload -> caller
  std::map<int, int64_t> kilobytes_of;     // caller -> kilobytes filed
  for (int n = 0; n < kNodes; ++n) {
    for (int i = 0; i < kUploadsEach; ++i) {
      size_t size = 700 + 1300 * static_cast<size_t>(i) + 97 * static_cast<size_t>(n);
      WriteFileBytes(nodes[n].dirs.upload / UploadName(n, i), std::string(size, 'x'));
      uploader_of[UploadName(n, i)] = nodes[n].caller;
      kilobytes_of[nodes[n].caller] += static_cast<int64_t>((size + 512) / 1024);
    }
  }

  RunAll(nodes);

  // Every record once, whole, with its own uploader.
  std::string database = ReadFileBytes(board.Database());
  ASSERT_EQ(database.size(), 147u * kNodes * kUploadsEach);
  std::set<std::string> seen;
  for (size_t at = 0; at < database.size(); at += kFileListRecordSize) {
    FileListRecord record = e2e::RecordAt(database, at / kFileListRecordSize);
    std::string name = record.FileName.str();
    ASSERT_EQ(uploader_of.count(name), 1u)
        << "record " << at / kFileListRecordSize << " names " << name;
    EXPECT_TRUE(seen.insert(name).second) << name << " recorded twice";
    EXPECT_EQ(record.Uploader.str(), kUploaders[uploader_of[name]]) << name;
    EXPECT_EQ(record.Description.str(), e2e::AnswerFor(name));
    EXPECT_TRUE(fs::exists(board.files / name)) << name;
  }

  // Every log line whole: the board's first line, one filed line per upload, and one
  // totals line per node.
  std::multiset<std::string> lines = LogLines(board);
  std::multiset<std::string> expected = {"Board started"};
  for (const auto& [name, caller] : uploader_of) {
    expected.insert(e2e::FiledLine(name, fs::file_size(board.files / name)));
  }
  for (const auto& [caller, kilobytes] : kilobytes_of) {
    expected.insert(e2e::Cat(" - Totaling 100 files in ", std::to_string(kilobytes),
                             " Kbytes - finished 10:15 am"));
  }
  EXPECT_EQ(lines, expected);

  // Each caller credited with exactly their own files; the sysop's record untouched.
  std::string users = ReadFileBytes(board.UserFile());
  ASSERT_EQ(users.size(), users_before.size());
  for (int caller = 0; caller <= kNodes; ++caller) {
    std::string record = users.substr(kUserRecordSize * caller, kUserRecordSize);
    std::string was = users_before.substr(kUserRecordSize * caller, kUserRecordSize);
    int filed = caller == 0 ? 0 : kUploadsEach;
    UserRecord now = DecodeUserRecord(reinterpret_cast<const uint8_t*>(record.data()));
    UserRecord then = DecodeUserRecord(reinterpret_cast<const uint8_t*>(was.data()));
    EXPECT_EQ(now.UploadCount, then.UploadCount + filed) << caller;
    EXPECT_EQ(RoundReal6(now.UploadKilobytes),
              RoundReal6(then.UploadKilobytes) + (caller == 0 ? 0 : kilobytes_of[caller]))
        << caller;
    record.replace(452, 6, 6, '\0').replace(474, 2, 2, '\0');
    was.replace(452, 6, 6, '\0').replace(474, 2, 2, '\0');
    EXPECT_EQ(record, was) << "caller " << caller << ": more than the counters changed";
  }
}

// Every node sends long names that all begin alike, so each node's scan gives them the
// same aliases as the others' scans do, and plain names that every node sends too. Each
// file's contents say whose upload it was.
TEST(ManyNodes, ClashingNamesFiledAtOnceLoseNothing) {
  constexpr int kLongEach = 40;
  constexpr int kSharedNames = 40;
  BoardTree board(kUsers, 0);
  WriteFileBytes(board.SysopLog(), "");
  std::vector<Node> nodes = MakeNodes(board);
  e2e::ClashingUploads uploads{.long_each = kLongEach, .shared_names = kSharedNames};
  for (const Node& node : nodes) e2e::SendClashingUploads(node.dirs.upload, node.caller, &uploads);

  RunAll(nodes);

  // Every upload in the area once or logged as a duplicate; nothing lost.
  e2e::ExpectClashingUploadsFiled(board, uploads, kUploaders, LogLines(board));
}

}  // namespace
