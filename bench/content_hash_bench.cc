// The content identity of files that are no archives (their XXH3-128 hash, read once,
// and the look at their first bytes), beside `xxhsum -H2` of the same files, in the same
// run, the page cache warm for both; target: at most 1.2 times xxhsum's time.
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "content/content_identity.h"
#include "platform/fs/real_file_system.h"

namespace {

constexpr int kFiles = 64;
constexpr size_t kFileSize = size_t{4} << 20;
constexpr int kRounds = 5;
constexpr double kTargetRatio = 1.2;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  char pattern[] = "/tmp/tamberlo-hash-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  std::mt19937_64 random(7);
  std::vector<std::string> paths;
  std::string bytes(kFileSize, '\0');
  for (int i = 0; i < kFiles; ++i) {
    for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
      const uint64_t word = random();
      bytes.replace(at, 8, reinterpret_cast<const char*>(&word), 8);
    }
    paths.push_back(std::string(dir).append("/F").append(std::to_string(i)).append(".BIN"));
    std::ofstream(paths.back(), std::ios::binary) << bytes;
  }
  std::string command = "xxhsum -H2";
  for (const std::string& p : paths) command += " " + p;
  command += " >/dev/null";
  RealFileSystem fs;
  double ours = 1e9, theirs = 1e9;
  bool fine = true;
  for (int round = 0; round < kRounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    theirs = std::min(theirs, Seconds(start));
    fine = fine && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    start = std::chrono::steady_clock::now();
    for (const std::string& p : paths) {
      ContentIdentity id;
      std::string error;
      fine = fine && IdentifyContent(fs, p, {}, id, error) && !id.is_archive;
    }
    ours = std::min(ours, Seconds(start));
  }
  std::filesystem::remove_all(dir);
  const double ratio = ours / theirs;
  std::printf(
      "content identity of %d files of %zu bytes: %.3f s; xxhsum -H2 of them: %.3f s; ratio "
      "%.2f (target %.1f or less)\n",
      kFiles, kFileSize, ours, theirs, ratio, kTargetRatio);
  return fine && ratio <= kTargetRatio ? 0 : 1;
}
