// tamberlo-index building the content index of an area of 10,000 files of 100 KB, each
// with its record, beside reading every file once (`cat` to /dev/null) in the same run,
// the page cache warm for both; target: at most 1.3 times cat's time.
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "records/file_list_record.h"

namespace {

constexpr int kFiles = 10'000;
constexpr size_t kFileSize = 100 * 1024;
constexpr int kRounds = 3;
constexpr double kTargetRatio = 1.3;

// Runs the command through the shell and waits for it, so the shell's own start is in the time. A
// failure still returns a time; it shows only in *fine, which one bad exit turns false for good.
double Timed(const std::string& command, bool* fine) {
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  *fine = *fine && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return seconds;
}

}  // namespace

int main() {
  // mkdtemp writes the final name over the X's, so this has to be a writable array.
  char pattern[] = "/tmp/tamberlo-index-build-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  const std::string area = dir + "/files";
  std::filesystem::create_directories(area);
  // The fixed seed gives the same bytes on every run, while the generator running on makes each
  // file's content differ.
  std::mt19937_64 random(11);
  std::string bytes(kFileSize, '\0');
  std::ofstream database(area + "/FILES.DAT", std::ios::binary);
  for (int i = 0; i < kFiles; ++i) {
    // 102,400 bytes are exactly 12,800 words of 8; a size that is no multiple of 8 would leave its
    // last bytes zero.
    for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
      const uint64_t word = random();
      bytes.replace(at, 8, reinterpret_cast<const char*>(&word), 8);
    }
    char name[16];
    std::snprintf(name, sizeof name, "F%07d.BIN", i);
    std::ofstream(area + "/" + name, std::ios::binary) << bytes;
    FileListRecord record;
    record.FileName.Assign(name);
    record.Uploader.Assign("JOHN SMITH");
    record.UploadDate.Assign("12/22/26");
    std::array<uint8_t, kFileListRecordSize> out{};
    EncodeFileListRecord(record, out.data());
    database.write(reinterpret_cast<const char*>(out.data()), out.size());
  }
  // Flushes the buffered records to disk before the build is started.
  database.close();
  std::ofstream(dir + "/tamberlo.ini") << "";
  // The pattern leaves out FILES.DAT. The shell expands it to 10,000 full paths, so a much larger
  // kFiles could exceed the system's limit on arguments.
  const std::string cat = "cat " + area + "/*.BIN >/dev/null";
  const std::string build = "TAMBERLO_CONFIG=" + dir +
                            "/tamberlo.ini " TAMBERLO_BIN_DIR "/tamberlo-index --index " + dir +
                            "/CONTENT.IDX " + area + " >/dev/null";
  bool fine = true;
  Timed(cat, &fine);  // into the page cache
  double cat_s = 1e9, build_s = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    // Taking turns spreads a busy spell over both commands, and the fastest round of each counts.
    cat_s = std::min(cat_s, Timed(cat, &fine));
    build_s = std::min(build_s, Timed(build, &fine));
  }
  std::filesystem::remove_all(dir);
  const double ratio = build_s / cat_s;
  std::printf(
      "tamberlo-index over %d files of %zu bytes: %.3f s; cat of them: %.3f s; ratio %.2f "
      "(target %.1f or less)\n",
      kFiles, kFileSize, build_s, cat_s, ratio, kTargetRatio);
  // A failed command fails the benchmark whatever the ratio: 0.25 s against 0.20 s is 1.25 and
  // passes only if every command exited with 0.
  return fine && ratio <= kTargetRatio ? 0 : 1;
}
