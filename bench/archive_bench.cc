// Archive benchmark: a 50 MB ZIP with FILE_ID.DIZ, its description read and every member
// tested by the archive reader, timed beside `bsdtar -xOf ZIP > /dev/null` unpacking the
// same file in the same rounds. Targets: the description and test take at most 1.2 times
// the unpacking, and the description alone (from the central directory, without reading
// the members) under 5 ms.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/archive/archive_reader.h"
#include "platform/fs/real_file_system.h"
#include "platform/process/clock.h"
#include "tests/support/archive_maker.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr double kTargetRatio = 1.2;
constexpr double kTargetDescriptionMs = 5.0;
constexpr size_t kZipBytes = 50'000'000;
constexpr int kRounds = 5;
const std::string kDiz = "BENCH GAME v1.0\r\nA maze game for two players\r\n";

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// FILE_ID.DIZ and as many members of wordy text as make 50 MB packed.
std::string MakeZip() {
  constexpr size_t kPartSize = 16'000'000;
  const size_t packed = MakeArchive({{"PART.DAT", WordyText(kPartSize, 0)}}).size();
  std::vector<TestMember> members = {{"FILE_ID.DIZ", kDiz}};
  for (uint32_t part = 0; part < (kZipBytes + packed - 1) / packed; ++part)
    members.push_back({"GAME/PART" + std::to_string(part) + ".DAT", WordyText(kPartSize, part)});
  return MakeArchive(members);
}

// bsdtar unpacking every member to /dev/null; -1 when it failed.
double TimeBsdtar(const std::string& path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>("bsdtar"), const_cast<char*>("-xOf"),
                  const_cast<char*>(path.c_str()), nullptr};
  const double start = NowMs();
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, "bsdtar", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms = NowMs() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

double TimeReader(ArchiveReader& reader, const std::string& path, ArchiveQuestion question,
                  bool* right) {
  const double start = NowMs();
  const ArchiveAnswer answer = reader.Read(path, question);
  const double ms = NowMs() - start;
  *right = answer.description == kDiz &&
           answer.test == (question.test ? ArchiveTest::kPassed : ArchiveTest::kNotTested);
  return ms;
}

}  // namespace

int main() {
  std::string dir = (fs::temp_directory_path() / "tamberlo-archive-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  const std::string path = dir + "/BENCH.ZIP";
  const std::string zip = MakeZip();
  {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr || std::fwrite(zip.data(), 1, zip.size(), out) != zip.size()) {
      std::perror(path.c_str());
      return 2;
    }
    std::fclose(out);
  }

  RealFileSystem file_system;
  RealClock clock;
  RealArchiveReader reader(file_system, clock);
  double tested_ms = 1e300, bsdtar_ms = 1e300, described_ms = 1e300;
  bool right = true;
  for (int round = 0; round < kRounds; ++round) {
    bool answer_right = false;
    // Alternate which goes first, so neither always finds the caches the other left.
    if (round % 2 == 0) bsdtar_ms = std::min(bsdtar_ms, TimeBsdtar(path));
    tested_ms = std::min(tested_ms, TimeReader(reader, path, {true, true}, &answer_right));
    right = right && answer_right;
    if (round % 2 == 1) bsdtar_ms = std::min(bsdtar_ms, TimeBsdtar(path));
    described_ms = std::min(described_ms, TimeReader(reader, path, {true, false}, &answer_right));
    right = right && answer_right;
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);

  if (bsdtar_ms < 0) {
    std::printf("bsdtar could not unpack the archive (is libarchive-tools installed?)\n");
    return 1;
  }
  const double ratio = tested_ms / bsdtar_ms;
  std::printf("a ZIP of %.1f MB with FILE_ID.DIZ, best of %d:\n", zip.size() / 1e6, kRounds);
  std::printf("  description and test  %8.1f ms\n", tested_ms);
  std::printf("  bsdtar -xOf           %8.1f ms\n", bsdtar_ms);
  std::printf("  ratio                 %8.2f     (target %.1f or less)\n", ratio, kTargetRatio);
  std::printf("  description alone     %8.3f ms  (target under %.0f ms)\n", described_ms,
              kTargetDescriptionMs);
  if (!right) std::printf("the reader's answer was wrong\n");
  const bool ok = right && ratio <= kTargetRatio && described_ms < kTargetDescriptionMs;
  if (!ok) std::printf("a target was missed\n");
  return ok ? 0 : 1;
}
