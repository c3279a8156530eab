// Two machines filing into one area on a network file system, played on one: node A works
// through a FUSE passthrough mount of the board (its kernel caching what it was shown, as
// a network client's does), node B on the board's directories themselves or through a
// mount of its own. Both send clashing names at once: plain names that both send, and
// long names that get the same aliases on both sides.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/dos.h"
#include "tests/support/case_name.h"
#include "tests/support/e2e_run.h"
#include "tests/support/held_lock.h"
#include "tests/support/passthrough_mount.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLongEach = 30;
constexpr int kSharedNames = 30;
constexpr int kWaitLimitMs = 60000;  // only a hung run reaches it

const std::vector<TestUser> kUsers = {{"SYSOP"}, {"ANN ARBOR"}, {"BOB BAKER"}};
const std::vector<std::string> kUploaders = {"Sysop", "Ann Arbor", "Bob Baker"};

// One node: its directories under the board's root, and the root it names them by (the
// mount for node A, the board's root for node B).
struct Node {
  int caller = 0;
  fs::path dir, upload, logs;  // on the board itself
  e2e::RunSpec spec;
  e2e::RunResult result;
};

Node MakeNode(const BoardTree& board, int caller, const fs::path& seen_as) {
  Node node;
  node.caller = caller;
  std::string name = e2e::Cat("node", std::to_string(caller));
  node.dir = board.root / name;
  node.upload = node.dir / "upload";
  node.logs = node.dir / "logs";
  fs::create_directories(node.dir / "B");
  fs::create_directories(node.upload);
  fs::create_directories(node.logs);
  WriteFileBytes(node.dir / "B" / "BETA.LOG", "");
  WriteFileBytes(node.logs / "CALLERS.LOG",
                 e2e::Cat("04-05-92 10:14 2400 Node1 #", std::to_string(caller), "\r\n"));
  fs::create_hard_link(board.SysopLog(), node.logs / "SYSOP.LOG");
  auto seen = [&](const fs::path& path) {
    return (seen_as / fs::relative(path, board.root)).string() + "/";
  };
  node.spec.args = e2e::Parameters(board.Line());
  node.spec.args[0] = seen(node.upload);
  node.spec.args[1] = seen(board.files);
  node.spec.args[2] = seen(board.users);
  node.spec.args[7] = seen(node.logs);
  node.spec.cwd = seen_as / name;
  node.spec.describe = e2e::AnswerFor;
  node.spec.timeout_ms = kWaitLimitMs;
  return node;
}

// Waits until each directory has been read to its end and closed by some process (a run's
// scan of its uploads, through the mount or not); false if that did not happen within the
// limit.
bool AwaitListings(const std::vector<fs::path>& dirs) {
  int notify = inotify_init1(IN_CLOEXEC);
  if (notify < 0) return false;
  std::map<int, bool> listed;  // watch -> closed after reading
  for (const fs::path& dir : dirs) listed[inotify_add_watch(notify, dir.c_str(), IN_CLOSE_NOWRITE)];
  auto all = [&] {
    for (const auto& [watch, done] : listed) {
      if (!done) return false;
    }
    return true;
  };
  while (!all()) {
    struct pollfd p = {notify, POLLIN, 0};
    if (poll(&p, 1, kWaitLimitMs) != 1) break;
    alignas(inotify_event) char buffer[4096];
    ssize_t got = read(notify, buffer, sizeof buffer);
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((event->mask & IN_ISDIR) != 0 && event->len == 0) listed[event->wd] = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  close(notify);
  return all();
}

std::multiset<std::string> LogLines(const BoardTree& board) {
  std::vector<std::string> lines = board.SysopLogLines();
  return {lines.begin(), lines.end()};
}

std::string FiledLine(const std::string& name, uintmax_t bytes) {
  return e2e::Cat(" - Tamberlo uploaded \"", name, "\" = ", std::to_string((bytes + 512) / 1024),
                  "K");
}

TEST(SharedMount, IsNotTakenForLocal) {
  BoardTree board;
  PassthroughMount mount(board.root, PassthroughMount::NetworkOptions());
  if (!mount.mounted()) GTEST_SKIP() << mount.why_not();
  RealFileSystem fs;
  bool local = true;
  ASSERT_EQ(fs.LocalPath(mount.path().string(), &local), kDosOk);
  EXPECT_FALSE(local);
  int watch;
  EXPECT_NE(fs.Watch((mount.path() / "files").string(), &watch), kDosOk);
}

struct Sides {
  const char* name;
  bool second_mounted;  // node B through a mount of its own too
};

void PrintTo(const Sides& sides, std::ostream* os) { *os << sides.name; }

class SharedArea : public testing::TestWithParam<Sides> {};

TEST_P(SharedArea, NodesOnBothSidesFileClashingNamesAndLoseNothing) {
  BoardTree board(kUsers, 0);
  WriteFileBytes(board.SysopLog(), "");
  PassthroughMount mount(board.root, PassthroughMount::NetworkOptions());
  if (!mount.mounted()) GTEST_SKIP() << mount.why_not();
  std::optional<PassthroughMount> second;
  if (GetParam().second_mounted) {
    second.emplace(board.root, PassthroughMount::NetworkOptions());
    if (!second->mounted()) GTEST_SKIP() << second->why_not();
  }
  std::vector<Node> nodes = {MakeNode(board, 1, mount.path()),
                             MakeNode(board, 2, second ? second->path() : board.root)};

  std::map<std::string, int> caller_of;  // contents' first line -> caller
  std::vector<std::string> long_uploads;
  for (size_t n = 0; n < nodes.size(); ++n) {
    auto add = [&](const std::string& name, size_t size) {
      std::string origin = e2e::Cat("node ", std::to_string(n), " sent ", name);
      std::string contents = origin + "\n";
      contents.resize(size, 'x');
      WriteFileBytes(nodes[n].upload / name, contents);
      caller_of[origin] = nodes[n].caller;
      return origin;
    };
    for (int i = 0; i < kLongEach; ++i) {
      long_uploads.push_back(
          add(e2e::Cat("setup_node", std::to_string(n), "_version", std::to_string(i), ".zip"),
              600 + 130 * static_cast<size_t>(i) + 7 * n));
    }
    for (int i = 0; i < kSharedNames; ++i) {
      add(e2e::Cat("SHARED", std::to_string(i), ".ZIP"), 900 + 11 * n);
    }
  }

  // Neither node files anything before both have read the area and scanned their uploads,
  // so each has named its uploads without knowing the other's files.
  HeldLock database(board.Database());
  ASSERT_TRUE(database.held());
  std::vector<std::thread> runs;
  for (Node& node : nodes) runs.emplace_back([&node] { node.result = e2e::Run(node.spec); });
  bool scanned = AwaitListings({nodes[0].upload, nodes[1].upload});
  database.Release();
  for (std::thread& run : runs) run.join();
  EXPECT_TRUE(scanned);
  for (const Node& node : nodes) {
    SCOPED_TRACE(e2e::Cat("node of caller ", std::to_string(node.caller)));
    EXPECT_FALSE(node.result.hung) << node.result.out;
    EXPECT_EQ(node.result.exit_code, 0) << node.result.out;
    EXPECT_TRUE(e2e::FilesIn(node.upload).empty());
  }

  // Every record names a file of the area that is the upload it describes, once.
  std::string records = ReadFileBytes(board.Database());
  ASSERT_EQ(records.size() % 147, 0u);
  std::set<std::string> area_files;
  for (const std::string& name : e2e::FilesIn(board.files)) {
    if (name != BoardTree::kDatabaseName) area_files.insert(name);
  }
  std::map<std::string, std::string> origin_of;  // recorded name -> contents' first line
  std::multiset<std::string> expected_lines;
  for (size_t at = 0; at < records.size(); at += 147) {
    FileListRecord record = e2e::RecordAt(records, at / 147);
    std::string name = record.FileName.str();
    SCOPED_TRACE("record of " + name);
    ASSERT_TRUE(area_files.count(name) == 1) << "names no file of the area";
    EXPECT_TRUE(origin_of.count(name) == 0) << "recorded twice";
    std::string contents = ReadFileBytes(board.files / name);
    std::string origin = contents.substr(0, contents.find('\n'));
    origin_of[name] = origin;
    ASSERT_EQ(caller_of.count(origin), 1u) << origin;
    EXPECT_EQ(record.Uploader.str(), kUploaders[caller_of[origin]]);
    EXPECT_EQ(record.SizeBlocks, (contents.size() + 64) / 128);
    EXPECT_EQ(record.Description.str(), e2e::AnswerFor(name));
    expected_lines.insert(FiledLine(name, contents.size()));
  }
  {
    std::string order;
    for (size_t at = 0; at < records.size(); at += 147)
      order += e2e::RecordAt(records, at / 147).Uploader.str()[0];
    std::cerr << "ORDER " << order << "\n";
  }
  EXPECT_EQ(origin_of.size(), area_files.size()) << "a file of the area has no record";

  // Each long-named upload is in the area, none replaced by the other side's; each shared
  // name once, the other side's copy deleted as the duplicate it was.
  std::multiset<std::string> filed;
  for (const auto& [name, origin] : origin_of) filed.insert(origin);
  for (const std::string& origin : long_uploads) EXPECT_EQ(filed.count(origin), 1u) << origin;
  for (int i = 0; i < kSharedNames; ++i) {
    std::string name = e2e::Cat("SHARED", std::to_string(i), ".ZIP");
    EXPECT_EQ(area_files.count(name), 1u) << name;
    expected_lines.insert(" - Tamberlo uploaded a duplicate " + name);
  }
  EXPECT_EQ(origin_of.size(), long_uploads.size() + kSharedNames);

  // The log: a filed line per record, a duplicate line per copy deleted, a totals line
  // per node.
  std::multiset<std::string> lines = LogLines(board);
  int totals = 0;
  for (auto it = lines.begin(); it != lines.end();) {
    if (it->starts_with(" - Totaling ")) {
      ++totals;
      it = lines.erase(it);
    } else {
      ++it;
    }
  }
  EXPECT_EQ(totals, 2);
  EXPECT_EQ(lines, expected_lines);
}

INSTANTIATE_TEST_SUITE_P(Mounts, SharedArea,
                         testing::Values(Sides{"OneThroughAMountOneOnTheDisk", false},
                                         Sides{"EachThroughAMountOfItsOwn", true}),
                         CaseName());

}  // namespace
