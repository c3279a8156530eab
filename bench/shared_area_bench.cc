// Filing into an area on a file system shared with other machines: 200 uploads into
// areas of 1,000 and 10,000 files, the board on a FUSE passthrough mount set up as a
// network file system (bindfs, as the tests use it) and, where glusterd can run, on a
// GlusterFS volume on loopback. Beside the run, on the same mount, the bare calls with
// the coordination a shared area needs: for each upload a look at it and at its target,
// the database's lock, a 147-byte append and an fdatasync under it, the rename. Targets:
// the run takes at most 3 times the bare calls, and its time per upload grows from 1,000
// files to 10,000 at most 1.2 times as much as the bare calls' does (what grows is the
// mount's, not the run's).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board_process.h"
#include "tests/support/gluster_volume.h"
#include "tests/support/passthrough_mount.h"

using namespace bench;

namespace {

constexpr int kUploads = 200;
constexpr double kTargetRatio = 3.0;
constexpr double kTargetGrowth = 1.2;
constexpr int kRounds = 3;
constexpr const char* kPrompt = "Enter the description for ";

void LockWhole(int fd, short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  Check(fcntl(fd, type == F_UNLCK ? F_OFD_SETLK : F_OFD_SETLKW, &lock) == 0, "lock");
}

int BareMain(const std::string& root) {
  const char* line_path = std::getenv("FOSSIL_COM1");
  Check(line_path != nullptr, "FOSSIL_COM1");
  int caller = open(line_path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  Check(caller >= 0, "the caller's line");
  const std::string upload = root + "/upload/", files = root + "/files/";
  int database = open((files + "FILES.DAT").c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
  Check(database >= 0, "open");
  uint8_t record[kFileListRecordSize] = {};
  for (int i = 0; i < kUploads; ++i) {
    std::string name = UploadName(i);
    struct stat info;
    LockWhole(database, F_WRLCK);
    Check(lstat((upload + name).c_str(), &info) == 0, "stat");
    Check(lstat((files + name).c_str(), &info) != 0, "existence");
    WriteAll(database, record, sizeof record);
    Check(fdatasync(database) == 0, "fdatasync");
    Check(rename((upload + name).c_str(), (files + name).c_str()) == 0, "rename");
    LockWhole(database, F_UNLCK);
  }
  close(database);
  std::string prompt = std::string(kPrompt) + "U0000000.ZIP\r\n=>";
  WriteAll(caller, prompt.data(), prompt.size());
  close(caller);
  return 0;
}

struct Result {
  int files = 0;
  double run_ms = 1e300, bare_ms = 1e300;
};

Result Measure(const std::string& root, int files) {
  Result result{files};
  MakeBoard(root, kUploads, files);
  for (int round = 0; round < kRounds; ++round) {
    TimeBothInTurn(root, round, kUploads, files, kPrompt, [&](bool bare, const Timed& timed) {
      Check(timed.ms > 0, bare ? "the bare calls did not reach the prompt"
                               : "the run did not reach the description prompt");
      double& best = bare ? result.bare_ms : result.run_ms;
      best = std::min(best, timed.ms);
    });
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return result;
}

bool Report(const char* mount, const std::vector<Result>& results) {
  std::printf(
      "%s, %d uploads, best of %d:\n  area files    run ms  bare ms  ratio  run ms/upload\n", mount,
      kUploads, kRounds);
  bool ok = true;
  for (const Result& r : results) {
    std::printf("  %10d  %8.1f  %7.1f  %5.2f  %13.2f\n", r.files, r.run_ms, r.bare_ms,
                r.run_ms / r.bare_ms, r.run_ms / kUploads);
    ok = ok && r.run_ms / r.bare_ms <= kTargetRatio;
  }
  double growth = results.back().run_ms / results.front().run_ms;
  double bare_growth = results.back().bare_ms / results.front().bare_ms;
  std::printf(
      "  targets: ratio %.1f or less; per upload at %d files over %d: run %.2f, bare calls %.2f "
      "(no more than the bare calls, within %.1f)\n",
      kTargetRatio, results.back().files, results.front().files, growth, bare_growth,
      kTargetGrowth);
  return ok && growth <= bare_growth * kTargetGrowth;
}

std::string BoardRoot(const fs::path& mount) {
  std::string root = (mount / "board-XXXXXX").string();
  Check(mkdtemp(root.data()) != nullptr, "mkdtemp");
  return root;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--bare") == 0) return BareMain(argv[2]);
  PrintMachine();
  bool ok = true;
  {
    std::string backing = TempDir("tamberlo-shared-area");
    PassthroughMount mount(backing, PassthroughMount::NetworkOptions());
    if (mount.mounted()) {
      std::vector<Result> results;
      for (int files : {1000, 10000}) results.push_back(Measure(BoardRoot(mount.path()), files));
      ok = Report("bindfs passthrough mount", results) && ok;
    } else {
      std::printf("bindfs passthrough mount: skipped, %s\n", mount.why_not().c_str());
    }
    std::error_code ignored;
    fs::remove_all(backing, ignored);
  }
  {
    GlusterVolume volume({}, 1);
    if (volume.ready()) {
      std::vector<Result> results;
      for (int files : {1000, 10000})
        results.push_back(Measure(BoardRoot(volume.mounts()[0]), files));
      ok = Report("GlusterFS volume, default options", results) && ok;
    } else {
      std::printf("GlusterFS volume: skipped, %s\n", volume.why_not().c_str());
    }
  }
  if (!ok) std::printf("a target was missed\n");
  return ok ? 0 : 1;
}
