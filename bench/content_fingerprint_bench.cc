// The content identity of compressed archives taken with the archive test: each member's
// CRC-32 computed as the test reads it (ArchiveQuestion::members) and the file's hash
// (HashContent), beside the test alone, in the same rounds. Target: the identity adds at
// most 5% to the test, so a filing run that tests its archives pays under 5% for it.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/content_identity.h"
#include "platform/archive/archive_reader.h"
#include "platform/fs/real_file_system.h"
#include "platform/process/clock.h"
#include "tests/support/archive_maker.h"

namespace {

constexpr int kArchives = 20;
constexpr int kMembersEach = 8;
constexpr size_t kMemberSize = 256 * 1024;
constexpr int kRounds = 9;
constexpr double kTargetRatio = 1.05;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  char pattern[] = "/tmp/tamberlo-fingerprint-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  std::vector<std::string> paths;
  for (int a = 0; a < kArchives; ++a) {
    std::vector<TestMember> members;
    for (int m = 0; m < kMembersEach; ++m)
      members.push_back({std::string("MEMBER").append(std::to_string(m)).append(".TXT"),
                         WordyText(kMemberSize, static_cast<uint32_t>(a * 100 + m))});
    paths.push_back(std::string(dir).append("/A").append(std::to_string(a)).append(".ZIP"));
    std::ofstream(paths.back(), std::ios::binary) << MakeArchive(members);
  }
  RealFileSystem fs;
  RealClock clock;
  RealArchiveReader reader(fs, clock);
  bool fine = true;
  double test_only = 0, with_identity = 0;
  // Each archive read both ways in turn, so a busy moment costs both alike; each archive's
  // best of the rounds.
  std::vector<double> best_test(paths.size(), 1e9), best_identity(paths.size(), 1e9);
  for (int round = 0; round < kRounds; ++round) {
    for (size_t a = 0; a < paths.size(); ++a) {
      const std::string& p = paths[a];
      auto start = std::chrono::steady_clock::now();
      ArchiveQuestion question;
      question.test = true;
      fine = fine && reader.Read(p, question).test == ArchiveTest::kPassed;
      best_test[a] = std::min(best_test[a], Seconds(start));
      start = std::chrono::steady_clock::now();
      question.members = true;
      const ArchiveAnswer answer = reader.Read(p, question);
      ContentIdentity id;
      std::string error;
      fine = fine && answer.test == ArchiveTest::kPassed &&
             HashContent(fs, p, id.size, id.hash, error);
      id.members = FingerprintMembers(answer.members, {});
      fine = fine && id.members.size() == kMembersEach;
      best_identity[a] = std::min(best_identity[a], Seconds(start));
    }
  }
  for (size_t a = 0; a < paths.size(); ++a) {
    test_only += best_test[a];
    with_identity += best_identity[a];
  }
  std::filesystem::remove_all(dir);
  const double ratio = with_identity / test_only;
  std::printf(
      "archive test of %d zips with the content identity: %.3f s; the test alone: %.3f s; "
      "ratio %.3f (target %.2f or less)\n",
      kArchives, with_identity, test_only, ratio, kTargetRatio);
  return fine && ratio <= kTargetRatio ? 0 : 1;
}
