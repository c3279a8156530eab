// tamberlo-file filing 100,000 small files into an empty area, from the fork to its end,
// beside a bare program (this binary with --bare) that makes only the calls filing needs
// per file on the same tree: one listing, then a stat, an existence test, one 147-byte
// append, one SYSOP.LOG line and the rename. Target: at most 1.3 times the bare program.
// Shown too: the peak memory (file_collection_memory_bench sets it beside the area's
// own).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board_process.h"

using namespace bench;

namespace {

constexpr int kFiles = 100000;
constexpr double kTargetRatio = 1.3;
constexpr int kRounds = 3;

int BareMain(const std::string& root) {
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  Check(null >= 0, "/dev/null");
  FileBare(root, null, false);
  close(null);
  return 0;
}

struct Ran {
  double ms = 0;
  long max_rss_kb = 0;
};

Ran RunToEnd(const std::vector<std::string>& args, const std::string& root) {
  CallerLine line;  // not used by either: Start gives every program one
  Started started = Start(args, root, line);
  Ended ended = Collect(started.pid, false);
  Check(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0, "a run failed");
  return {NowMs() - started.start_ms, ended.max_rss_kb};
}

std::string ToolPath() { return (fs::path(SelfPath()).parent_path() / "tamberlo-file").string(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--bare") == 0) return BareMain(argv[2]);
  const int files = argc == 3 && std::strcmp(argv[1], "--files") == 0 ? std::atoi(argv[2]) : kFiles;
  PrintMachine();
  std::string root = TempDir("tamberlo-file-collection");
  MakeBoard(root, files, 0);
  const std::vector<std::string> tool = {ToolPath(),        "--uploader",     "JOHN SMITH",
                                         root + "/upload/", root + "/files/", root + "/users/",
                                         "FILES.DAT",       root + "/logs/"};
  const std::vector<std::string> bare = {SelfPath(), "--bare", root};
  double tool_ms = 1e300, bare_ms = 1e300;
  long tool_rss = 0, bare_rss = 0;
  for (int round = 0; round < kRounds; ++round) {
    // Alternate which goes first, so neither always finds the caches the other left.
    for (int turn = 0; turn < 2; ++turn) {
      const bool is_bare = (turn == 0) == (round % 2 == 0);
      const Ran ran = RunToEnd(is_bare ? bare : tool, root);
      (is_bare ? bare_ms : tool_ms) = std::min(is_bare ? bare_ms : tool_ms, ran.ms);
      long& rss = is_bare ? bare_rss : tool_rss;
      rss = std::max(rss, ran.max_rss_kb);
      Check(ReadWhole(root + "/files/FILES.DAT") ==
                static_cast<long>(files) * static_cast<long>(kFileListRecordSize),
            "not every file was filed");
      ResetBoard(root, files, 0);
    }
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  const double ratio = tool_ms / bare_ms;
  std::printf(
      "%d files of %d bytes into an empty area, fork to end, best of %d:\n"
      "  tamberlo-file %.1f ms (%.1f us/file, peak %.1f MiB), bare calls %.1f ms (%.1f us/file, "
      "peak %.1f MiB)\n"
      "  ratio %.2f (target %.1f or less): %s\n",
      files, kUploadSize, kRounds, tool_ms, 1000 * tool_ms / files, tool_rss / 1024.0, bare_ms,
      1000 * bare_ms / files, bare_rss / 1024.0, ratio, kTargetRatio,
      ratio <= kTargetRatio ? "met" : "MISSED");
  return ratio <= kTargetRatio ? 0 : 1;
}
