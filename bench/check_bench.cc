// The upload hook's check of a file that is no archive: tamberlo-check run on it, against
// a minimal C program that only stats the file (bench/minimal_stat.c), each started the
// same way many times in turn. Target: the check takes at most 2 times the minimal
// program, its process start included.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

extern char** environ;

namespace {

constexpr double kTargetRatio = 2.0;
constexpr int kRounds = 7;
constexpr int kRunsPerRound = 300;

double NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Milliseconds for runs starts of program on file, its output to /dev/null.
double TimeRuns(const std::string& program, const std::string& file, int runs) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(file.c_str()), nullptr};
  const double start = NowMs();
  for (int i = 0; i < runs; ++i) {
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) {
      std::perror(program.c_str());
      return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "%s ended with status %d\n", program.c_str(), status);
      return -1;
    }
  }
  const double elapsed = NowMs() - start;
  posix_spawn_file_actions_destroy(&actions);
  return elapsed;
}

}  // namespace

int main() {
  const std::string bin = TAMBERLO_BIN_DIR;
  const std::string check = bin + "/tamberlo-check", minimal = bin + "/bench_minimal_stat";
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tamberlo-check-bench";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "NOTES.TXT").string();
  std::ofstream(file) << std::string(40000, 'n');
  double check_ms = 1e300, minimal_ms = 1e300;
  for (int round = 0; round < kRounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool baseline = (turn == 0) == (round % 2 == 0);
      const double ms = TimeRuns(baseline ? minimal : check, file, kRunsPerRound);
      if (ms < 0) return 1;
      (baseline ? minimal_ms : check_ms) = std::min(baseline ? minimal_ms : check_ms, ms);
    }
  }
  std::filesystem::remove_all(dir);
  const double ratio = check_ms / minimal_ms;
  std::printf(
      "a file that is no archive, %d starts, best of %d rounds:\n"
      "  tamberlo-check  %7.3f ms a start\n"
      "  minimal stat    %7.3f ms a start (a C program that stats the file)\n"
      "  ratio           %7.2f    (target %.1f or less)\n",
      kRunsPerRound, kRounds, check_ms / kRunsPerRound, minimal_ms / kRunsPerRound, ratio,
      kTargetRatio);
  if (ratio > kTargetRatio) std::printf("a target was missed\n");
  return ratio <= kTargetRatio ? 0 : 1;
}
