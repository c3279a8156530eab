// Finding the caller in a CALLERS.LOG of 256 MB (years of calls) beside one of one line,
// on the host's files. The log is read from its end; targets: at most twice the short
// log's time, and at its peak at most a tenth more heap than the short log takes.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "platform/fs/real_file_system.h"
#include "tests/support/door_fixture.h"
#include "upload/caller_number.h"

namespace {

constexpr uint64_t kLongLogBytes = uint64_t{256} << 20;
constexpr double kTargetTimeRatio = 2.0;
constexpr double kTargetMemoryRatio = 1.1;
constexpr int kRounds = 200;

// The heap in use and its peak since the last reset, counted by the operators below.
std::atomic<int64_t> heap_in_use{0};
std::atomic<int64_t> heap_peak{0};

void* Allocate(size_t size) {
  void* block = std::malloc(size + sizeof(std::max_align_t));
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<size_t*>(block) = size;
  int64_t now = heap_in_use += static_cast<int64_t>(size);
  int64_t peak = heap_peak.load();
  while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(block) + sizeof(std::max_align_t);
}

void Free(void* data) {
  if (data == nullptr) return;
  void* block = static_cast<char*>(data) - sizeof(std::max_align_t);
  heap_in_use -= static_cast<int64_t>(*static_cast<size_t*>(block));
  std::free(block);
}

void WriteLog(const std::string& path, uint64_t bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string block;
  while (block.size() < (1 << 20)) block += "04-05-92 10:02 SOMEONE ELSE #0 14400 Zmodem\r\n";
  for (uint64_t written = 0; written + block.size() < bytes; written += block.size())
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  out << "04-05-92 10:05 JOHN SMITH #1 14400\r\n";
}

struct Cost {
  double seconds = 1e9;
  int64_t peak_bytes = 0;
};

// One look for the caller of the log in dir; keeps the fastest time and the peak heap.
void FindCaller(const std::string& dir, Cost* cost) {
  RealFileSystem host_files;
  DoorFixture t{host_files};
  const std::string logs_dir = dir + "/";
  const int64_t base = heap_in_use.load();
  heap_peak = base;
  auto start = std::chrono::steady_clock::now();
  const int16_t caller = FindCallerNumber(t.dos, t.console, logs_dir);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (caller != 1) std::exit(1);
  cost->seconds = std::min(cost->seconds, seconds);
  cost->peak_bytes = std::max(cost->peak_bytes, heap_peak.load() - base);
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* data) noexcept { Free(data); }
void operator delete[](void* data) noexcept { Free(data); }
void operator delete(void* data, size_t) noexcept { Free(data); }
void operator delete[](void* data, size_t) noexcept { Free(data); }

int main() {
  char pattern[] = "/tmp/tamberlo-callers-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string short_dir = std::string(pattern) + "/log1";
  const std::string long_dir = std::string(pattern) + "/log2";
  std::filesystem::create_directories(short_dir);
  std::filesystem::create_directories(long_dir);
  WriteLog(short_dir + "/CALLERS.LOG", 0);
  WriteLog(long_dir + "/CALLERS.LOG", kLongLogBytes);
  Cost short_log, long_log;
  for (int round = 0; round < kRounds; ++round) {
    FindCaller(short_dir, &short_log);
    FindCaller(long_dir, &long_log);
  }
  std::filesystem::remove_all(pattern);
  const double time_ratio = long_log.seconds / short_log.seconds;
  const double memory_ratio =
      static_cast<double>(long_log.peak_bytes) / static_cast<double>(short_log.peak_bytes);
  std::printf(
      "caller from a CALLERS.LOG of %llu MB: %.1f us, peak heap %lld bytes; of one line: "
      "%.1f us, %lld bytes; time ratio %.2f (target %.0f or less), memory ratio %.2f (target "
      "%.1f or less)\n",
      static_cast<unsigned long long>(kLongLogBytes >> 20), long_log.seconds * 1e6,
      static_cast<long long>(long_log.peak_bytes), short_log.seconds * 1e6,
      static_cast<long long>(short_log.peak_bytes), time_ratio, kTargetTimeRatio, memory_ratio,
      kTargetMemoryRatio);
  return time_ratio <= kTargetTimeRatio && memory_ratio <= kTargetMemoryRatio ? 0 : 1;
}
