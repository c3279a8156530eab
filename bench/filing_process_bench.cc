// The whole filing run as a board starts it: the built program, timed from the fork to
// its first description prompt on a raw pty, 10,000 uploads into areas of 1,000 to
// 1,000,000 files with a database of as many records. Beside it, on the same tree, a bare
// program (this binary with --bare) makes only the calls filing needs per upload: one size
// query, one existence test, one 147-byte append, one SYSOP.LOG line, one rename and the
// caller's text to the pty; it lists the upload directory once and ends with the prompt.
// Targets: at 100,000 files the run takes at most 1.2 times the bare program; the time
// each further upload costs (the run of 10,000 uploads against a run of one on the same
// tree, so that what a run costs whatever its uploads is left out: the area's listing,
// its index, the description pass's read of the database) grows with the area no more
// than the bare calls' does; and a run of one upload into 1,000,000 files costs at most
// 10 ms, taken as a ratio against the bare program's run of one upload in the same
// rounds (about 2.2 ms on a quiet machine), so a busy machine does not decide it. Shown
// too: the time beyond one getdents64 listing of the area (timed here), and the peak
// memory.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board_process.h"

using namespace bench;

namespace {

constexpr int kUploads = 10000;
constexpr double kTargetRatio = 1.2;
constexpr int kTargetArea = 100000;
// How much more the run's time per file beyond the listing may grow than the bare calls'
// from the smallest area to the largest: the noise of these measurements.
constexpr double kTargetGrowth = 1.15;
constexpr int kRounds = 5;
// A run of one upload into this area: 10 ms against the bare program's 2.2 ms.
constexpr int kOneUploadArea = 1000000;
constexpr double kOneUploadMs = 10;
constexpr double kOneUploadRatio = kOneUploadMs / 2.2;
constexpr const char* kPrompt = "Enter the description for ";

int BareMain(const std::string& root) {
  const char* line_path = std::getenv("FOSSIL_COM1");
  Check(line_path != nullptr, "FOSSIL_COM1");
  int caller = open(line_path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  Check(caller >= 0, "the caller's line");
  FileBare(root, caller, false);
  std::string prompt = std::string(kPrompt) + "U0000000.ZIP\r\n=>";
  WriteAll(caller, prompt.data(), prompt.size());
  close(caller);
  return 0;
}

struct Area {
  int files = 0;
  double run_ms = 1e300;  // the fastest of the rounds
  double bare_ms = 1e300;
  double list_ms = 1e300;
  // With one upload: what the run costs whatever the uploads, the area's listing, its
  // index and the description pass's read of the database among it.
  double run_one_ms = 1e300;
  double bare_one_ms = 1e300;
  long max_rss_kb = 0;
  double BeyondListingUs() const { return 1000 * (run_ms - list_ms) / kUploads; }
  // What each further upload costs.
  double RunPerFileUs() const { return 1000 * (run_ms - run_one_ms) / (kUploads - 1); }
  double BarePerFileUs() const { return 1000 * (bare_ms - bare_one_ms) / (kUploads - 1); }
};

// Moves all uploads but the first out of the upload directory and back.
void HoldUploads(const std::string& root, bool hold) {
  const std::string held = root + "/held/";
  if (hold) mkdir(held.c_str(), 0755);
  for (int i = 1; i < kUploads; ++i) {
    std::string there = root + "/upload/" + UploadName(i);
    std::string aside = held + UploadName(i);
    Check(rename((hold ? there : aside).c_str(), (hold ? aside : there).c_str()) == 0,
          "holding an upload");
  }
  sync();
}

void MeasureArea(Area& area) {
  std::string root = TempDir("tamberlo-filing-process");
  MakeBoard(root, kUploads, area.files);
  for (int round = 0; round < kRounds; ++round) {
    TimeBothInTurn(root, round, kUploads, area.files, kPrompt, [&](bool bare, const Timed& timed) {
      Check(timed.ms > 0, bare ? "the bare program did not reach the prompt"
                               : "the run did not reach the description prompt");
      if (bare) {
        area.bare_ms = std::min(area.bare_ms, timed.ms);
      } else {
        area.run_ms = std::min(area.run_ms, timed.ms);
        area.max_rss_kb = std::max(area.max_rss_kb, timed.max_rss_kb);
      }
    });
    double start = NowMs();
    Check(ListOnce(root + "/files") >= area.files, "listing the area");
    area.list_ms = std::min(area.list_ms, NowMs() - start);
    HoldUploads(root, true);
    TimeBothInTurn(root, round, 1, area.files, kPrompt, [&](bool bare, const Timed& timed) {
      Check(timed.ms > 0, "a run of one upload did not reach the prompt");
      double& best = bare ? area.bare_one_ms : area.run_one_ms;
      best = std::min(best, timed.ms);
    });
    HoldUploads(root, false);
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--bare") == 0) return BareMain(argv[2]);
  PrintMachine();
  std::vector<Area> areas;
  // For a quick look: only the areas named, as --area N ...
  if (argc > 2 && std::strcmp(argv[1], "--area") == 0) {
    for (int i = 2; i < argc; ++i) areas.push_back(Area{std::atoi(argv[i])});
  } else {
    for (int files : {1000, 10000, 100000, 1000000}) areas.push_back(Area{files});
  }
  for (Area& area : areas) MeasureArea(area);
  std::printf(
      "%d uploads, exec to the first description prompt on a raw pty, best of %d:\n"
      "  area files    run ms  us/file   bare ms  us/file  ratio  listing ms  beyond listing"
      "   one upload: run ms  bare ms   each further upload: run us  bare us  peak memory\n",
      kUploads, kRounds);
  bool ok = true;
  for (const Area& a : areas) {
    std::printf(
        "  %10d  %8.1f  %7.1f  %8.1f  %7.1f  %5.2f  %10.1f  %11.1f us  %19.1f  %7.1f  %27.1f  "
        "%7.1f  %7.1f MiB\n",
        a.files, a.run_ms, 1000 * a.run_ms / kUploads, a.bare_ms, 1000 * a.bare_ms / kUploads,
        a.run_ms / a.bare_ms, a.list_ms, a.BeyondListingUs(), a.run_one_ms, a.bare_one_ms,
        a.RunPerFileUs(), a.BarePerFileUs(), a.max_rss_kb / 1024.0);
    if (a.files == kTargetArea) ok = ok && a.run_ms / a.bare_ms <= kTargetRatio;
  }
  const Area& small = areas.front();
  const Area& large = areas.back();
  double growth = large.RunPerFileUs() / small.RunPerFileUs();
  double bare_growth = large.BarePerFileUs() / small.BarePerFileUs();
  std::printf(
      "  ratio at %d files: %.2f (target %.1f or less)\n", kTargetArea,
      [&] {
        for (const Area& a : areas)
          if (a.files == kTargetArea) return a.run_ms / a.bare_ms;
        return 0.0;
      }(),
      kTargetRatio);
  std::printf(
      "  each further upload, %d files over %d: run %.2f, bare calls %.2f (target: no more than "
      "the bare calls, within %.2f)\n",
      large.files, small.files, growth, bare_growth, kTargetGrowth);
  ok = ok && growth <= bare_growth * kTargetGrowth;
  for (const Area& a : areas) {
    if (a.files != kOneUploadArea) continue;
    const double one_ratio = a.run_one_ms / a.bare_one_ms;
    std::printf(
        "  one upload into %d files: run %.1f ms, %.2f times the bare program's %.1f ms "
        "(target %.0f ms: %.2f times or less)\n",
        a.files, a.run_one_ms, one_ratio, a.bare_one_ms, kOneUploadMs, kOneUploadRatio);
    ok = ok && one_ratio <= kOneUploadRatio;
  }
  if (!ok) std::printf("a target was missed\n");
  return ok ? 0 : 1;
}
