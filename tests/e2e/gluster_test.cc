// Nodes on two machines sharing one file area on GlusterFS, played on one: a volume on
// loopback mounted by two client processes, each standing for a machine, in the option
// sets a sysop may give the volume. Three nodes (two callers, one of them on both clients)
// send clashing names, long names given the same aliases on both sides and names that
// differ only in case; one node is killed in a move (gluster cannot rename without
// replacing, so it moves by a link and an unlink) and then runs again with the others.
// A replicated volume runs with cluster.eager-lock off, without which each turn of a file
// between the clients waits up to a second. Nothing may be lost: every file once in the area with
// one record of its caller, every copy of a shared name logged as a duplicate, whole log lines,
// exact credits.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/index/sqlite_content_index.h"
#include "tests/support/board_node.h"
#include "tests/support/case_name.h"
#include "tests/support/clashing_uploads.h"
#include "tests/support/e2e_run.h"
#include "tests/support/gluster_volume.h"
#include "tests/support/node_spec.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLongEach = 12;
constexpr int kSharedNames = 12;
constexpr int kCaseTwins = 6;
constexpr int kWaitLimitMs = 120000;  // only a hung run reaches it

const std::vector<TestUser> kUsers = {{"SYSOP"}, {"ANN ARBOR"}, {"BOB BAKER"}};
const std::vector<std::string> kUploaders = {"Sysop", "Ann Arbor", "Bob Baker"};

struct Node {
  int caller = 0;
  BoardNode dirs;  // as the first client sees them
  e2e::RunSpec spec;
  e2e::RunResult result;
};

Node MakeNode(const BoardTree& board, const std::string& name, int caller,
              const fs::path& seen_as) {
  Node node;
  node.caller = caller;
  node.dirs = MakeBoardNode(
      board, name, e2e::Cat("04-05-92 10:14 2400 Node1 #", std::to_string(caller), "\r\n"));
  node.spec = NodeSpecSeenThrough(board, node.dirs, name, seen_as, kWaitLimitMs);
  return node;
}

// Names that differ only in case: the second of each pair gets an alias.
void SendCaseTwins(const Node& node, e2e::ClashingUploads* uploads) {
  for (int i = 0; i < kCaseTwins; ++i) {
    for (const std::string& name : {e2e::Cat("TWIN", std::to_string(i), ".ZIP"),
                                    e2e::Cat("twin", std::to_string(i), ".zip")}) {
      std::string origin = e2e::Cat("node ", std::to_string(uploads->nodes), " sent ", name);
      std::string contents = origin + "\n";
      contents.resize(700 + 13 * static_cast<size_t>(i) + name[0], 't');
      WriteFileBytes(node.dirs.upload / name, contents);
      uploads->caller_of[origin] = node.caller;
      uploads->long_uploads.push_back(origin);
    }
  }
}

struct Config {
  const char* name;
  GlusterVolume::Settings settings;
  int replicas = 1;
};

void PrintTo(const Config& config, std::ostream* os) { *os << config.name; }

class GlusterArea : public testing::TestWithParam<Config> {};

TEST_P(GlusterArea, NodesOnTwoClientsLoseNothing) {
  GlusterVolume volume(GetParam().settings, 2, GetParam().replicas);
  if (!volume.ready()) GTEST_SKIP() << volume.why_not();
  const fs::path first = volume.mounts()[0], second = volume.mounts()[1];
  // The board made through the first client.
  const char* tmpdir = getenv("TMPDIR");
  std::optional<std::string> saved = tmpdir ? std::optional<std::string>(tmpdir) : std::nullopt;
  setenv("TMPDIR", first.c_str(), 1);
  std::optional<BoardTree> board_holder;
  board_holder.emplace(kUsers, 0);
  if (saved)
    setenv("TMPDIR", saved->c_str(), 1);
  else
    unsetenv("TMPDIR");
  BoardTree& board = *board_holder;
  WriteFileBytes(board.SysopLog(), "");
  const fs::path on_second = second / fs::relative(board.root, first);

  // Caller 1 on both clients, caller 2 on the second.
  std::vector<Node> nodes = {MakeNode(board, "node1", 1, board.root),
                             MakeNode(board, "node2", 2, on_second),
                             MakeNode(board, "node3", 1, on_second)};
  e2e::ClashingUploads uploads{.long_each = kLongEach, .shared_names = kSharedNames};
  for (Node& node : nodes) {
    if (node.caller == 2) SendCaseTwins(node, &uploads);
    e2e::SendClashingUploads(node.dirs.upload, node.caller, &uploads);
  }

  // Node 2 is killed between the link and the unlink of its third move.
  e2e::RunSpec killed_spec = nodes[1].spec;
  killed_spec.kill_at = "after link 3";
  e2e::RunResult killed = e2e::Run(killed_spec);
  ASSERT_EQ(killed.signal, SIGKILL) << killed.out;
  const std::vector<std::string> killed_lines = board.SysopLogLines();

  std::vector<std::thread> runs;
  for (Node& node : nodes) runs.emplace_back([&node] { node.result = e2e::Run(node.spec); });
  for (std::thread& run : runs) run.join();
  for (const Node& node : nodes) {
    SCOPED_TRACE(node.spec.cwd.string());
    EXPECT_FALSE(node.result.hung) << node.result.out;
    EXPECT_EQ(node.result.exit_code, 0) << node.result.out;
  }

  // What the volume holds, read from its brick once both clients are gone.
  volume.Unmount();
  const fs::path on_brick = volume.brick() / fs::relative(board.root, first);
  board.root = on_brick;
  board.upload = on_brick / "upload";
  board.files = on_brick / "files";
  board.users = on_brick / "users";
  board.logs = on_brick / "logs";
  for (const Node& node : nodes) {
    EXPECT_TRUE(e2e::FilesIn(on_brick / node.dirs.dir.filename() / "upload").empty());
  }
  std::vector<std::string> lines = board.SysopLogLines();
  std::multiset<std::string> log_lines(lines.begin(), lines.end());
  // A line the killed run wrote for a file the rerun filed again comes twice.
  for (const std::string& line : killed_lines) {
    if (log_lines.count(line) > 1) log_lines.erase(log_lines.find(line));
  }
  // Both nodes of caller 1 ask for each of the caller's records still undescribed: the
  // answer typed second is written nowhere, and logged so.
  std::erase_if(log_lines, [](const std::string& line) {
    return line.starts_with(" - Tamberlo could not write the description of ");
  });
  // The killed run gave its uploads their aliases on the host: its rerun knows them by
  // those alone, and no line names them by the names they were sent under.
  e2e::ExpectClashingUploadsFiled(board, uploads, kUploaders, log_lines, false);
  std::map<std::string, int> records_of;
  for (const FileListRecord& record : board.ReadDatabase()) ++records_of[record.Uploader.str()];
  EXPECT_EQ(board.ReadUser(1).UploadCount, records_of["Ann Arbor"]);
  EXPECT_EQ(board.ReadUser(2).UploadCount, records_of["Bob Baker"]);
  // Removed on the brick: the volume goes anyway.
}

// The content index on the volume, used by a node on each client in turn, each keeping its
// file open as a run does: each sees the other's whole transactions, nothing from its
// client's caches.
ContentEntry IndexEntry(const std::string& area, int n, int seed) {
  ContentEntry e;
  e.area = area;
  e.dos_name = e2e::Cat("F", std::to_string(n), ".ZIP");
  e.size = 1000 + static_cast<uint64_t>(seed);
  e.hash.fill(static_cast<uint8_t>(seed));
  e.members = {{static_cast<uint64_t>(5000 + n), static_cast<uint32_t>(seed)}};
  e.uploader = "ANN ARBOR";
  e.upload_date = "04/05/92";
  return e;
}

TEST_P(GlusterArea, IndexOnTwoClientsSeesWholeTransactions) {
  GlusterVolume volume(GetParam().settings, 2, GetParam().replicas);
  if (!volume.ready()) GTEST_SKIP() << volume.why_not();
  SqliteContentIndex first((volume.mounts()[0] / "CONTENT.IDX").string(), true);
  SqliteContentIndex second((volume.mounts()[1] / "CONTENT.IDX").string(), true);
  ASSERT_EQ(first.BeginRebuild(), IndexStatus::kOk) << first.error();
  ASSERT_EQ(first.Commit(), IndexStatus::kOk) << first.error();
  size_t total = 0;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    SqliteContentIndex& writer = round % 2 == 0 ? first : second;
    SqliteContentIndex& reader = round % 2 == 0 ? second : first;
    const int seed = 10 + round;
    ASSERT_EQ(writer.Begin(), IndexStatus::kOk) << writer.error();
    for (int i = 0; i < 200; ++i)
      ASSERT_EQ(writer.Add(IndexEntry(e2e::Cat("/area", std::to_string(round)), i, seed)),
                IndexStatus::kOk);
    ASSERT_EQ(writer.Commit(), IndexStatus::kOk) << writer.error();
    total += 200;
    ASSERT_EQ(reader.Begin(), IndexStatus::kOk) << reader.error();
    Hash128 hash;
    hash.fill(static_cast<uint8_t>(seed));
    EXPECT_EQ(reader.FindByHash(1000 + static_cast<uint64_t>(seed), hash).size(), 200u);
    EXPECT_EQ(reader.AreaEntries("").size(), total);
    reader.Rollback();
  }
}

// A node on one client killed in its transaction, pages spilled to the file: the other
// client, its file open all along, rolls the journal left back and sees the index whole.
TEST_P(GlusterArea, IndexTransactionKilledOnOneClientIsUndoneOnTheOther) {
  GlusterVolume volume(GetParam().settings, 2, GetParam().replicas);
  if (!volume.ready()) GTEST_SKIP() << volume.why_not();
  const std::string first_path = (volume.mounts()[0] / "CONTENT.IDX").string();
  SqliteContentIndex second((volume.mounts()[1] / "CONTENT.IDX").string(), true);
  {
    SqliteContentIndex first(first_path, true);
    ASSERT_EQ(first.BeginRebuild(), IndexStatus::kOk) << first.error();
    for (int i = 0; i < 200; ++i) ASSERT_EQ(first.Add(IndexEntry("/kept", i, 1)), IndexStatus::kOk);
    ASSERT_EQ(first.Commit(), IndexStatus::kOk) << first.error();
  }
  ASSERT_EQ(second.Begin(), IndexStatus::kOk) << second.error();
  EXPECT_EQ(second.AreaEntries("").size(), 200u);
  second.Rollback();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SqliteContentIndex first(first_path, true);
    if (first.Begin() != IndexStatus::kOk) _exit(1);
    // Enough to spill pages to the file before the commit.
    for (int i = 0; i < 20000; ++i)
      if (first.Add(IndexEntry("/lost", i, 2)) != IndexStatus::kOk) _exit(1);
    if (first.Remove("/kept", "F0.ZIP") != IndexStatus::kOk) _exit(1);
    raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  ASSERT_EQ(second.Begin(), IndexStatus::kOk) << second.error();
  EXPECT_EQ(second.AreaEntries("").size(), 200u);
  EXPECT_EQ(second.AreaEntries("/lost").size(), 0u);
  ASSERT_EQ(second.Add(IndexEntry("/second", 1, 3)), IndexStatus::kOk);
  ASSERT_EQ(second.Commit(), IndexStatus::kOk) << second.error();
  SqliteContentIndex first(first_path, true);
  ASSERT_EQ(first.Begin(), IndexStatus::kOk) << first.error();
  EXPECT_EQ(first.AreaEntries("").size(), 201u);
  first.Rollback();
}

INSTANTIATE_TEST_SUITE_P(
    Options, GlusterArea,
    testing::Values(Config{"Defaults", {}},
                    Config{"CacheInvalidation",
                           {{"features.cache-invalidation", "on"},
                            {"performance.cache-invalidation", "on"}}},
                    Config{"StatPrefetchOff", {{"performance.stat-prefetch", "off"}}},
                    Config{"ReplicaTwoEagerLockOff", {{"cluster.eager-lock", "off"}}, 2}),
    CaseName());

}  // namespace
