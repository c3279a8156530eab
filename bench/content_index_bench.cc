// The content index's work for one upload (open, a lookup of its hash, of its members and
// of those known, its entry added, the commit) against an index of 1,000,000 entries,
// beside the same against an empty index, in the same run. Lookups, not scans; target:
// at most 1.1 times the empty index's time. Each side is the median of many runs.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/index/sqlite_content_index.h"

namespace {

constexpr int64_t kEntries = 1'000'000;
constexpr int kMembersEach = 4;
constexpr int kUploads = 200;
constexpr double kTargetRatio = 1.1;

Hash128 HashOf(uint64_t n) {
  Hash128 hash{};
  for (size_t i = 0; i < 8; ++i) hash[i] = static_cast<uint8_t>(n >> (8 * i));
  hash[15] = 0x5a;
  return hash;
}

ContentEntry EntryOf(uint64_t n, const std::string& area) {
  ContentEntry e;
  e.area = area;
  e.dos_name = std::string("F").append(std::to_string(n)).append(".ZIP");
  e.size = 10'000 + n % 100'000;
  e.hash = HashOf(n);
  for (int m = 0; m < kMembersEach; ++m)
    e.members.push_back({2000 + (n * 7 + static_cast<uint64_t>(m)) % 500'000,
                         static_cast<uint32_t>(n * 2654435761u + static_cast<uint32_t>(m))});
  std::sort(e.members.begin(), e.members.end());
  e.uploader = "JOHN SMITH";
  e.upload_date = "12/22/26";
  return e;
}

bool Build(const std::string& path, int64_t entries) {
  SqliteContentIndex index(path);
  if (index.BeginRebuild() != IndexStatus::kOk) return false;
  for (int64_t n = 0; n < entries; ++n)
    if (index.Add(EntryOf(static_cast<uint64_t>(n), "/srv/bbs/files")) != IndexStatus::kOk)
      return false;
  return index.Commit() == IndexStatus::kOk;
}

// One upload's work; the upload is new to the index.
double OneUpload(const std::string& path, uint64_t n) {
  const auto start = std::chrono::steady_clock::now();
  SqliteContentIndex index(path);
  if (index.Begin() != IndexStatus::kOk) return -1;
  const ContentEntry upload = EntryOf(n, "/srv/bbs/uploads");
  const bool found = !index.FindByHash(upload.size, upload.hash).empty() ||
                     !index.FindHolding(upload.members, 10).empty();
  (void)index.KnownMembers(upload.members);
  if (found || index.Add(upload) != IndexStatus::kOk || index.Commit() != IndexStatus::kOk)
    return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  char pattern[] = "/tmp/tamberlo-index-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  const std::string full = dir + "/FULL.IDX", empty = dir + "/EMPTY.IDX";
  const auto built = std::chrono::steady_clock::now();
  if (!Build(full, kEntries) || !Build(empty, 0)) return 1;
  const double build_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - built).count();
  std::vector<double> on_full, on_empty;
  // Taking turns, so both sides see the same machine.
  for (int i = 0; i < kUploads; ++i) {
    const uint64_t n = static_cast<uint64_t>(kEntries) + 1 + static_cast<uint64_t>(i);
    on_full.push_back(OneUpload(full, n));
    on_empty.push_back(OneUpload(empty, n));
  }
  std::filesystem::remove_all(dir);
  if (*std::min_element(on_full.begin(), on_full.end()) < 0 ||
      *std::min_element(on_empty.begin(), on_empty.end()) < 0)
    return 1;
  const double full_s = Median(on_full), empty_s = Median(on_empty);
  const double ratio = full_s / empty_s;
  std::printf(
      "one upload's index work against %lld entries (built in %.1f s): %.3f ms; against an "
      "empty index: %.3f ms; ratio %.2f (target %.1f or less)\n",
      static_cast<long long>(kEntries), build_seconds, full_s * 1e3, empty_s * 1e3, ratio,
      kTargetRatio);
  return ratio <= kTargetRatio ? 0 : 1;
}
