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
#include "platform/fs/real_file_system.h"
#include "tests/support/board_node.h"
#include "tests/support/case_name.h"
#include "tests/support/clashing_uploads.h"
#include "tests/support/e2e_run.h"
#include "tests/support/held_lock.h"
#include "tests/support/node_spec.h"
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
  BoardNode dirs;  // on the board itself
  e2e::RunSpec spec;
  e2e::RunResult result;
};

Node MakeNode(const BoardTree& board, int caller, const fs::path& seen_as) {
  Node node;
  node.caller = caller;
  std::string name = e2e::Cat("node", std::to_string(caller));
  node.dirs = MakeBoardNode(
      board, name, e2e::Cat("04-05-92 10:14 2400 Node1 #", std::to_string(caller), "\r\n"));
  node.spec = NodeSpecSeenThrough(board, node.dirs, name, seen_as, kWaitLimitMs);
  return node;
}

// Tells when each directory has been read to its end and closed by some process (a run's
// scan of its uploads, through the mount or not). Made before the runs start, so that no
// scan can end before it is watched for.
class ListingWatch {
 public:
  explicit ListingWatch(const std::vector<fs::path>& dirs) : notify_(inotify_init1(IN_CLOEXEC)) {
    if (notify_ < 0) return;
    for (const fs::path& dir : dirs) {
      int watch = inotify_add_watch(notify_, dir.c_str(), IN_CLOSE_NOWRITE);
      if (watch < 0) ok_ = false;
      listed_[watch] = false;
    }
  }
  ~ListingWatch() {
    if (notify_ >= 0) close(notify_);
  }
  ListingWatch(const ListingWatch&) = delete;
  ListingWatch& operator=(const ListingWatch&) = delete;

  // Waits until every directory has been listed; false if that did not happen within the
  // limit (only a hung run reaches it).
  bool Await() {
    if (notify_ < 0 || !ok_) return false;
    while (!All()) {
      struct pollfd p = {notify_, POLLIN, 0};
      if (poll(&p, 1, kWaitLimitMs) != 1) break;
      alignas(inotify_event) char buffer[4096];
      ssize_t got = read(notify_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & IN_ISDIR) != 0 && event->len == 0) listed_[event->wd] = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return All();
  }

 private:
  bool All() const {
    for (const auto& [watch, done] : listed_) {
      if (!done) return false;
    }
    return true;
  }
  int notify_;
  bool ok_ = true;
  std::map<int, bool> listed_;  // watch -> closed after reading
};

std::multiset<std::string> LogLines(const BoardTree& board) {
  std::vector<std::string> lines = board.SysopLogLines();
  return {lines.begin(), lines.end()};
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

  e2e::ClashingUploads uploads{.long_each = kLongEach, .shared_names = kSharedNames};
  for (const Node& node : nodes) e2e::SendClashingUploads(node.dirs.upload, node.caller, &uploads);

  // Neither node files anything before both have read the area and scanned their uploads,
  // so each has named its uploads without knowing the other's files.
  HeldLock database(board.Database());
  ASSERT_TRUE(database.held());
  ListingWatch listings({nodes[0].dirs.upload, nodes[1].dirs.upload});
  std::vector<std::thread> runs;
  for (Node& node : nodes) runs.emplace_back([&node] { node.result = e2e::Run(node.spec); });
  bool scanned = listings.Await();
  database.Release();
  for (std::thread& run : runs) run.join();
  EXPECT_TRUE(scanned);
  for (const Node& node : nodes) {
    SCOPED_TRACE(e2e::Cat("node of caller ", std::to_string(node.caller)));
    EXPECT_FALSE(node.result.hung) << node.result.out;
    EXPECT_EQ(node.result.exit_code, 0) << node.result.out;
    EXPECT_TRUE(e2e::FilesIn(node.dirs.upload).empty());
  }

  // Every upload in the area once or logged as a duplicate; nothing lost.
  e2e::ExpectClashingUploadsFiled(board, uploads, kUploaders, LogLines(board));
}

INSTANTIATE_TEST_SUITE_P(Mounts, SharedArea,
                         testing::Values(Sides{"OneThroughAMountOneOnTheDisk", false},
                                         Sides{"EachThroughAMountOfItsOwn", true}),
                         CaseName());

}  // namespace
