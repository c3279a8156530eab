// Scan benchmark: a 20 MB ZIP holding the EICAR test file, scanned through a real clamd
// (tests/support/test_clamd.h) by the door's ClamdScanner, its descriptor passed, timed
// beside `clamdscan --fdpass` scanning the same file through the same clamd in the same
// rounds. Target: the door's scan takes at most 1.1 times clamdscan's.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/process/clock.h"
#include "platform/scan/clamd_scanner.h"
#include "tests/support/archive_maker.h"
#include "tests/support/board_tree.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_clamd.h"

extern char** environ;

namespace {

constexpr double kTargetRatio = 1.1;
constexpr int kRounds = 7;
constexpr const char* kClamdscan = "/usr/bin/clamdscan";

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// clamdscan's exit code 1 is a virus found, as it must be here; -1 when it was not.
double TimeClamdscan(const TestClamd& clamd, const std::string& path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string config = clamd.config().string();
  char* argv[] = {const_cast<char*>("clamdscan"),
                  const_cast<char*>("--fdpass"),
                  const_cast<char*>("--no-summary"),
                  const_cast<char*>("-c"),
                  const_cast<char*>(config.c_str()),
                  const_cast<char*>(path.c_str()),
                  nullptr};
  const double start = NowMs();
  pid_t pid = -1;
  const int error = posix_spawn(&pid, kClamdscan, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms = NowMs() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 1 ? ms : -1;
}

}  // namespace

int main() {
  TestClamd clamd;
  if (!clamd.ready()) {
    std::printf("skipped: no clamd (%s)\n", clamd.why().c_str());
    return 0;
  }
  if (access(kClamdscan, X_OK) != 0) {
    std::printf("skipped: clamdscan is not installed (Debian clamdscan)\n");
    return 0;
  }
  TempDir dir;
  const std::string path = (dir.path / "GAME.ZIP").string();
  std::vector<TestMember> members;
  for (uint32_t part = 0; part < 5; ++part)
    members.push_back({"GAME/PART" + std::to_string(part) + ".DAT", WordyText(8'000'000, part)});
  members.push_back({"GAME/EICAR.COM", kEicar});
  WriteFileBytes(path, MakeArchive(members));

  RealClock clock;
  ClamdScanner scanner(clock, {clamd.socket().string(), false, 60'000});
  double door_ms = 1e300, clamdscan_ms = 1e300;
  bool right = true;
  for (int round = 0; round < kRounds; ++round) {
    // Alternate which goes first, so neither always finds the caches the other left.
    if (round % 2 == 0) clamdscan_ms = std::min(clamdscan_ms, TimeClamdscan(clamd, path));
    const double start = NowMs();
    const ScanResult result = scanner.Scan(path);
    door_ms = std::min(door_ms, NowMs() - start);
    right = right && result.verdict == ScanVerdict::kFound;
    if (round % 2 == 1) clamdscan_ms = std::min(clamdscan_ms, TimeClamdscan(clamd, path));
  }
  if (clamdscan_ms < 0) {
    std::printf("clamdscan did not find the test virus\n");
    return 1;
  }
  const double ratio = door_ms / clamdscan_ms;
  std::printf("a ZIP of 20 MB holding the EICAR file, through clamd, best of %d:\n", kRounds);
  std::printf("  ClamdScanner (FILDES)    %8.2f ms\n", door_ms);
  std::printf("  clamdscan --fdpass       %8.2f ms\n", clamdscan_ms);
  std::printf("  ratio                    %8.2f     (target %.1f or less)\n", ratio, kTargetRatio);
  if (!right) std::printf("the door's scan did not find the test virus\n");
  const bool ok = right && ratio <= kTargetRatio;
  if (!ok) std::printf("a target was missed\n");
  return ok ? 0 : 1;
}
