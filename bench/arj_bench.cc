// ARJ benchmark: an ARJ upload described and tested by the archive reader (through the
// outside lister and unpacker), timed beside one `lsar -t` of the same file in the same
// rounds, with the runs of outside programs counted. Two uploads: FILE_ID.DIZ stored as
// it is (arj stores what does not pack), and packed. Targets: one outside run for each,
// and at most 1.2 times the one `lsar -t`.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/archive/archive_reader.h"
#include "platform/archive/unar_reader.h"
#include "platform/fs/real_file_system.h"
#include "platform/process/clock.h"
#include "platform/process/process_runner.h"
#include "tests/fakes/counting_process_runner.h"
#include "tests/support/arj_maker.h"
#include "tests/support/board_tree.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr double kTargetRatio = 1.2;
constexpr int kRounds = 9;

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

struct Figures {
  double reader_ms = 1e300;
  double lsar_ms = 1e300;
  int runs = 0;
  bool right = true;
};

Figures Measure(const std::string& path, const std::string& diz, ProcessRunner& runner) {
  RealFileSystem disk;
  RealClock clock;
  CountingProcessRunner counting(runner);
  UnarReader other(counting);
  RealArchiveReader reader(disk, clock, {}, &other);
  Figures figures;
  const auto time_lsar = [&] {
    const double start = NowMs();
    const ProcessResult tested = runner.Run({"/usr/bin/lsar", {"-t", path}, "/", true, {}, -1});
    const double ms = NowMs() - start;
    figures.right = figures.right && tested.end == ProcessEnd::kExited && tested.exit_code == 0;
    figures.lsar_ms = std::min(figures.lsar_ms, ms);
  };
  for (int round = 0; round < kRounds; ++round) {
    // Alternate which goes first, so neither always finds the caches the other left.
    if (round % 2 == 0) time_lsar();
    counting.runs = 0;
    const double start = NowMs();
    const ArchiveAnswer answer = reader.Read(path, {true, true});
    figures.reader_ms = std::min(figures.reader_ms, NowMs() - start);
    figures.runs = counting.runs;
    figures.right =
        figures.right && answer.description == diz && answer.test == ArchiveTest::kPassed;
    if (round % 2 == 1) time_lsar();
  }
  return figures;
}

}  // namespace

int main() {
  if (!ArjToolsInstalled()) {
    std::printf("arj, lsar and unar are needed (Debian's arj and unar)\n");
    return 1;
  }
  TempDir dir;
  const std::string stored_diz = "GAME v1.0\r\n";  // too short to pack
  std::string packed_diz;
  for (int line = 1; line <= 10; ++line)
    packed_diz += "A maze game for two players, line " + std::to_string(line) + "\r\n";
  RealClock clock;
  RealProcessRunner runner(clock);
  bool ok = true;
  for (const std::string& diz : {stored_diz, packed_diz}) {
    const std::string arj = MakeArj({{"FILE_ID.DIZ", diz},
                                     {"GAME.EXE", UnpackableBytes(300'000, 3)},
                                     {"README.TXT", WordyText(300'000, 4)}});
    const std::string path = (dir.path / "BENCH.ARJ").string();
    WriteFileBytes(path, arj);
    const Figures f = Measure(path, diz, runner);
    const bool stored = diz == stored_diz;
    const double ratio = f.reader_ms / f.lsar_ms;
    std::printf("an ARJ of %.0f KB, FILE_ID.DIZ %s, best of %d:\n", arj.size() / 1e3,
                stored ? "stored" : "packed", kRounds);
    std::printf("  description and test  %8.1f ms  in %d run%s\n", f.reader_ms, f.runs,
                f.runs == 1 ? "" : "s");
    std::printf("  one lsar -t           %8.1f ms\n", f.lsar_ms);
    std::printf("  ratio                 %8.2f     (target %.1f or less)\n", ratio, kTargetRatio);
    if (!f.right) std::printf("the reader's answer or the lsar run was wrong\n");
    ok = ok && f.right && ratio <= kTargetRatio && f.runs == 1;
  }
  if (!ok) std::printf("a target was missed\n");
  return ok ? 0 : 1;
}
