// tamberlo-file's peak memory (the child's peak resident set, from wait4) filing 10,000
// and 100,000 small files into an empty area, beside a run over an area that already
// holds as many files, from an empty source: the area's own index and records at that
// size, the baseline of each. What a run holds beyond its area's is its peak less that
// baseline; the target is that it stays flat in the number of files: the 100,000-file
// run's peak at most 1.1 times the baseline at 100,000 plus what the 10,000-file run
// held beyond its own.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board_process.h"

using namespace bench;

namespace {

constexpr int kFewer = 10000;
constexpr int kMore = 100000;
constexpr double kTargetRatio = 1.1;

std::string ToolPath() { return (fs::path(SelfPath()).parent_path() / "tamberlo-file").string(); }

// The peak of one run on a board of uploads files to file into an area of area_files.
long PeakKb(int uploads, int area_files) {
  std::string root = TempDir("tamberlo-file-memory");
  MakeBoard(root, uploads, area_files);
  const std::vector<std::string> tool = {ToolPath(),        "--uploader",     "JOHN SMITH",
                                         root + "/upload/", root + "/files/", root + "/users/",
                                         "FILES.DAT",       root + "/logs/"};
  CallerLine line;  // not used: Start gives every program one
  Started started = Start(tool, root, line);
  Ended ended = Collect(started.pid, false);
  Check(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0, "a run failed");
  Check(ReadWhole(root + "/files/FILES.DAT") ==
            static_cast<long>(uploads + area_files) * static_cast<long>(kFileListRecordSize),
        "not every file was filed");
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return ended.max_rss_kb;
}

}  // namespace

int main() {
  PrintMachine();
  const long fewer = PeakKb(kFewer, 0);
  const long fewer_area = PeakKb(0, kFewer);
  const long more = PeakKb(kMore, 0);
  const long more_area = PeakKb(0, kMore);
  const long fewer_beyond = fewer - fewer_area;
  const long more_beyond = more - more_area;
  const double ratio = static_cast<double>(more) / static_cast<double>(more_area + fewer_beyond);
  std::printf(
      "peak memory of tamberlo-file filing into an empty area (beside an area of as many files,"
      " nothing to file):\n"
      "  %6d files: %.1f MiB (area alone %.1f MiB, beyond it %.1f MiB)\n"
      "  %6d files: %.1f MiB (area alone %.1f MiB, beyond it %.1f MiB)\n"
      "  ratio %.2f (target %.1f or less): %s\n",
      kFewer, fewer / 1024.0, fewer_area / 1024.0, fewer_beyond / 1024.0, kMore, more / 1024.0,
      more_area / 1024.0, more_beyond / 1024.0, ratio, kTargetRatio,
      ratio <= kTargetRatio ? "met" : "MISSED");
  return ratio <= kTargetRatio ? 0 : 1;
}
