// Start-up: the built program, timed from the fork to the first byte on the caller's raw
// pty, on a board whose area holds 100,000 files (and as many records) with one upload
// waiting. Beside it a bare program (this binary with --bare) lists the area once with
// getdents64 into a large buffer, reads USER.LST, CALLERS.LOG and the transfer log, and
// sends a byte. Targets: the program takes at most 1.2 times the bare program, and a
// CALLERS.LOG of 256 MiB costs it no more than a short one (within the same 1.2).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board_process.h"

using namespace bench;

namespace {

constexpr int kAreaFiles = 100000;
constexpr double kTargetRatio = 1.2;
constexpr int kRounds = 7;
constexpr long kLongLog = 256L << 20;

int BareMain(const std::string& root) {
  const char* line_path = std::getenv("FOSSIL_COM1");
  Check(line_path != nullptr, "FOSSIL_COM1");
  int caller = open(line_path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  Check(caller >= 0, "the caller's line");
  Check(ListOnce(root + "/files") >= kAreaFiles, "listing the area");
  ReadWhole(root + "/users/USER.LST");
  ReadWhole(root + "/logs/CALLERS.LOG");
  ReadWhole(root + "/b/beta.log");
  WriteAll(caller, "\r", 1);
  close(caller);
  return 0;
}

// A CALLERS.LOG of about size bytes of other callers' lines, ending with the caller's.
void WriteCallersLog(const std::string& root, long size) {
  std::string path = root + "/logs/CALLERS.LOG";
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  Check(fd >= 0, "CALLERS.LOG");
  std::string block;
  while (block.size() < (1 << 20)) block += "04-05-92 09:58 SOMEONE ELSE #7\r\n";
  for (long written = 0; written + static_cast<long>(block.size()) <= size;
       written += static_cast<long>(block.size()))
    WriteAll(fd, block.data(), block.size());
  const std::string last = "04-05-92 10:02 JOHN SMITH #1\r\n";
  WriteAll(fd, last.data(), last.size());
  close(fd);
  sync();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--bare") == 0) return BareMain(argv[2]);
  PrintMachine();
  std::string root = TempDir("tamberlo-startup");
  MakeBoard(root, 1, kAreaFiles);
  std::vector<std::string> run_args = {ProgramPath()};
  for (const std::string& p : BoardParameters(root)) run_args.push_back(p);
  double run_ms = 1e300, bare_ms = 1e300, long_log_ms = 1e300;
  for (int round = 0; round < kRounds; ++round) {
    TimeBothInTurn(root, round, 1, kAreaFiles, "", [&](bool bare, const Timed& timed) {
      Check(timed.ms > 0, "nothing came on the caller's line");
      (bare ? bare_ms : run_ms) = std::min(bare ? bare_ms : run_ms, timed.ms);
    });
  }
  WriteCallersLog(root, kLongLog);
  for (int round = 0; round < kRounds; ++round) {
    Timed timed = TimeUntil(run_args, root, "");
    Check(timed.ms > 0, "nothing came on the caller's line");
    long_log_ms = std::min(long_log_ms, timed.ms);
    ResetBoard(root, 1, kAreaFiles);
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  double ratio = run_ms / bare_ms;
  double long_ratio = long_log_ms / run_ms;
  std::printf(
      "exec to the first byte on the caller's line, area of %d files, best of %d:\n"
      "  program       %7.1f ms\n"
      "  bare program  %7.1f ms (one getdents64 listing of the area, USER.LST, CALLERS.LOG, "
      "the transfer log)\n"
      "  ratio         %7.2f    (target %.1f or less)\n"
      "  with a CALLERS.LOG of %ld MiB: %.1f ms, %.2f times the short one (target %.1f or "
      "less)\n",
      kAreaFiles, kRounds, run_ms, bare_ms, ratio, kTargetRatio, kLongLog >> 20, long_log_ms,
      long_ratio, kTargetRatio);
  bool ok = ratio <= kTargetRatio && long_ratio <= kTargetRatio;
  if (!ok) std::printf("a target was missed\n");
  return ok ? 0 : 1;
}
