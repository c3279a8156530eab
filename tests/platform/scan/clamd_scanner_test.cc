// The clamd protocol against a real clamd (skipped, saying why, where it cannot start):
// the descriptor passed, the bytes streamed, and what a scan gives when clamd is not
// there or does not answer in time.
#include "platform/scan/clamd_scanner.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/fakes/fake_clock.h"
#include "tests/support/archive_maker.h"
#include "tests/support/board_tree.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_clamd.h"

namespace {

// A unix socket listening at path that nobody accepts from: the clamd of a test that
// plays clamd itself, or none. -1 when it cannot be made.
int ListeningAt(const std::string& path) {
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 4) != 0) {
    close(listener);
    return -1;
  }
  return listener;
}

namespace fs = std::filesystem;

struct ClamdCase {
  const char* name;
  bool stream;
};
void PrintTo(const ClamdCase& c, std::ostream* os) { *os << c.name; }

class ClamdScan : public testing::TestWithParam<ClamdCase> {
 protected:
  static void SetUpTestSuite() { clamd = new TestClamd; }
  static void TearDownTestSuite() {
    delete clamd;
    clamd = nullptr;
  }
  static TestClamd* clamd;
  FakeClock clock;  // stands still: clamd answers long before any time-out
  TempDir dir;
  ScanResult Scan(const fs::path& path) {
    ClamdScanner scanner(clock, {clamd->socket().string(), GetParam().stream, 60'000});
    return scanner.Scan(path.string());
  }
};
TestClamd* ClamdScan::clamd = nullptr;

TEST_P(ClamdScan, FindsTheTestVirusAndNamesIt) {
  SKIP_WITHOUT_CLAMD(*clamd);
  WriteFileBytes(dir.path / "EICAR.COM", kEicar);
  const ScanResult result = Scan(dir.path / "EICAR.COM");
  EXPECT_EQ(result.verdict, ScanVerdict::kFound);
  EXPECT_EQ(result.detail, TestClamd::kEicarSignature);
}

TEST_P(ClamdScan, FindsItInsideAnArchive) {
  SKIP_WITHOUT_CLAMD(*clamd);
  WriteFileBytes(dir.path / "GAME.ZIP", MakeArchive({{"EICAR.COM", kEicar}}));
  EXPECT_EQ(Scan(dir.path / "GAME.ZIP").verdict, ScanVerdict::kFound);
}

TEST_P(ClamdScan, FindsACleanFileClean) {
  SKIP_WITHOUT_CLAMD(*clamd);
  WriteFileBytes(dir.path / "README.TXT", "Nothing to see here.\r\n");
  const ScanResult result = Scan(dir.path / "README.TXT");
  EXPECT_EQ(result.verdict, ScanVerdict::kClean) << result.detail;
}

TEST_P(ClamdScan, DoesNotFollowALink) {
  SKIP_WITHOUT_CLAMD(*clamd);
  WriteFileBytes(dir.path / "real", kEicar);
  fs::create_symlink(dir.path / "real", dir.path / "LINK.COM");
  EXPECT_EQ(Scan(dir.path / "LINK.COM").verdict, ScanVerdict::kUnscannable);
}

const ClamdCase kClamdCases[] = {{"TheDescriptorPassed", false}, {"TheBytesStreamed", true}};
INSTANTIATE_TEST_SUITE_P(Clamd, ClamdScan, testing::ValuesIn(kClamdCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClamdScanner, NoClamdAtTheSocketIsUnscannable) {
  TempDir dir;
  WriteFileBytes(dir.path / "A.TXT", "a");
  FakeClock clock;
  ClamdScanner scanner(clock, {(dir.path / "clamd.ctl").string(), false, 60'000});
  const ScanResult result = scanner.Scan((dir.path / "A.TXT").string());
  EXPECT_EQ(result.verdict, ScanVerdict::kUnscannable);
  EXPECT_NE(result.detail.find("clamd is not at"), std::string::npos) << result.detail;
  EXPECT_FALSE(ClamdScanner::SocketPresent((dir.path / "clamd.ctl").string()));
}

// A socket that takes the connection and never answers: the scan ends at its time-out.
TEST(ClamdScanner, AClamdThatNeverAnswersTimesOut) {
  TempDir dir;
  WriteFileBytes(dir.path / "A.TXT", "a");
  const std::string path = (dir.path / "clamd.ctl").string();
  const int listener = ListeningAt(path);
  ASSERT_GE(listener, 0);
  EXPECT_TRUE(ClamdScanner::SocketPresent(path));
  RunningClock clock;
  ClamdScanner scanner(clock, {path, false, 5'000});
  const ScanResult result = scanner.Scan((dir.path / "A.TXT").string());
  close(listener);
  EXPECT_EQ(result.verdict, ScanVerdict::kUnscannable);
  EXPECT_EQ(result.detail, "clamd did not answer in time");
}

// The board's stop request ends a scan that clamd does not answer.
TEST(ClamdScanner, AStopRequestEndsTheScan) {
  TempDir dir;
  WriteFileBytes(dir.path / "A.TXT", "a");
  const std::string path = (dir.path / "clamd.ctl").string();
  const int listener = ListeningAt(path);
  ASSERT_GE(listener, 0);
  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  ASSERT_EQ(write(stop[1], "x", 1), 1);  // the request, made before the scan
  FakeClock clock;                       // stands still: only the request ends it
  const ScanResult result =
      ClamdScanner(clock, {path, false, 60'000, stop[0]}).Scan((dir.path / "A.TXT").string());
  close(listener);
  close(stop[0]);
  close(stop[1]);
  EXPECT_EQ(result.verdict, ScanVerdict::kUnscannable);
  EXPECT_EQ(result.detail, "the run was asked to end");
}

// A socket that passes no descriptor: the clamd behind it says so, and the bytes go instead.
TEST(ClamdScanner, WhereNoDescriptorPassesTheBytesAreSent) {
  TempDir dir;
  WriteFileBytes(dir.path / "A.TXT", "the upload's bytes");
  const std::string path = (dir.path / "clamd.ctl").string();
  const int listener = ListeningAt(path);
  ASSERT_GE(listener, 0);
  std::string streamed;
  std::thread clamd([&] {
    // Reads up to and with the first NUL: the command.
    const auto command = [](int fd) {
      std::string text;
      char c;
      while (read(fd, &c, 1) == 1 && c != '\0') text += c;
      return text;
    };
    int first = accept(listener, nullptr, nullptr);
    if (command(first) == "zFILDES") {
      const char reply[] = "No file descriptor received. ERROR";
      (void)!write(first, reply, sizeof reply);
    }
    close(first);
    int second = accept(listener, nullptr, nullptr);
    if (command(second) == "zINSTREAM") {
      for (;;) {
        unsigned char size[4];
        if (read(second, size, 4) != 4) break;
        const uint32_t length = size[0] << 24 | size[1] << 16 | size[2] << 8 | size[3];
        if (length == 0) break;
        std::string chunk(length, '\0');
        size_t got = 0;
        while (got < length) {
          const ssize_t n = read(second, chunk.data() + got, length - got);
          if (n <= 0) break;
          got += static_cast<size_t>(n);
        }
        streamed += chunk;
      }
      const char reply[] = "stream: Fake.Virus FOUND";
      (void)!write(second, reply, sizeof reply);
    }
    close(second);
  });
  FakeClock clock;
  const ScanResult result =
      ClamdScanner(clock, {path, false, 60'000}).Scan((dir.path / "A.TXT").string());
  clamd.join();
  close(listener);
  EXPECT_EQ(streamed, "the upload's bytes");
  EXPECT_EQ(result.verdict, ScanVerdict::kFound);
  EXPECT_EQ(result.detail, "Fake.Virus");
}

}  // namespace
