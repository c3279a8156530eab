// The description pass over a file-list database of 1,000,000 records, ten of them the
// caller's still to describe, beside reading the same file sequentially once. The pass
// reads the file in blocks and writes each answer under the database's lock after reading
// its record again; target: at most 1.5 times the time of the sequential read.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fs/real_file_system.h"
#include "records/file_list_record.h"
#include "tests/support/door_fixture.h"
#include "upload/describe_uploads.h"

namespace {

constexpr int64_t kRecords = 1'000'000;
constexpr int kCallersRecords = 10;
constexpr double kTargetRatio = 1.5;
constexpr int kRounds = 3;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Other uploaders' records, described, with the caller's ten "?" spread through them.
void MakeDatabase(const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<char> block;
  std::array<uint8_t, kFileListRecordSize> bytes{};
  for (int64_t i = 0; i < kRecords; ++i) {
    bool callers = i % (kRecords / kCallersRecords) == kRecords / kCallersRecords / 2;
    FileListRecord r;
    r.FileName.Assign("FILE" + std::to_string(i % 10000) + ".ZIP");
    r.Description = callers ? "?" : "A file someone else sent, long since described";
    r.SizeBlocks = static_cast<uint16_t>(i);
    r.Uploader = callers ? "John Smith" : (i % 7 ? "Mary Jones" : "John Smith");
    if (!callers && i % 7 == 0) r.Description = "One of the caller's, described";
    r.UploadDate = "12/22/26";
    r.UploadDay = 15330;
    r.FileFlags = kFileFlagBase;
    EncodeFileListRecord(r, bytes.data());
    block.insert(block.end(), bytes.begin(), bytes.end());
    if (block.size() > (1 << 20)) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      block.clear();
    }
  }
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

// The whole file in large reads, through the same file system service.
double ReadSequentially(const std::string& path, uint64_t* total) {
  RealFileSystem fs;
  auto start = std::chrono::steady_clock::now();
  int handle;
  if (fs.Open(path, FsOpen::kRead, &handle) != 0) return -1;
  std::vector<char> buffer(1 << 16);
  uint64_t offset = 0;
  for (;;) {
    size_t done = 0;
    if (fs.ReadAt(handle, offset, buffer.data(), buffer.size(), &done) != 0) break;
    offset += done;
    if (done < buffer.size()) break;
  }
  static_cast<void>(fs.Close(handle));  // read only
  *total = offset;
  return Seconds(start);
}

// One pass on a door of fakes over the real file; the caller has typed the ten answers.
double DescribePass(const std::string& dir, int* prompts) {
  RealFileSystem host_files;
  DoorFixture t{host_files};
  Door& door = t.door;
  door.session.LocalMode = false;
  door.session.Snoop = false;
  for (int i = 0; i < kCallersRecords; ++i)
    for (char c : std::string("Described at last\r")) t.line.input.push_back(c);
  DoorParameters parameters;
  parameters.area_dir = dir + "/";
  parameters.database_name = "FILES.DAT";
  UploadRun run(t.dos);
  run.caller.UserName = "JOHN SMITH";
  auto start = std::chrono::steady_clock::now();
  DescribeUploads(door, door.dos, parameters, run);
  double seconds = Seconds(start);
  *prompts = 0;
  const std::string& sent = t.line.sent;
  for (size_t at = sent.find("Enter the description"); at != std::string::npos;
       at = sent.find("Enter the description", at + 1))
    ++*prompts;
  return seconds;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/tamberlo-describe-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  const std::string path = dir + "/FILES.DAT";
  MakeDatabase(path);
  uint64_t total = 0;
  ReadSequentially(path, &total);  // into the page cache
  double sequential = 1e9, pass = 1e9;
  int prompts = 0;
  for (int round = 0; round < kRounds; ++round) {
    sequential = std::min(sequential, ReadSequentially(path, &total));
    // Each round answers the records left "?"; make them so again.
    if (round > 0) MakeDatabase(path), ReadSequentially(path, &total);
    pass = std::min(pass, DescribePass(dir, &prompts));
  }
  std::filesystem::remove_all(dir);
  double ratio = pass / sequential;
  std::printf(
      "description pass over %lld records (%d asked): %.3f s; sequential read of the %llu "
      "bytes: %.3f s; ratio %.2f (target %.1f or less)\n",
      static_cast<long long>(kRecords), prompts, pass, static_cast<unsigned long long>(total),
      sequential, ratio, kTargetRatio);
  return prompts == kCallersRecords && total == kRecords * kFileListRecordSize &&
                 ratio <= kTargetRatio
             ? 0
             : 1;
}
