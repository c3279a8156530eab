// The command form of the scan, with a stand-in scanner program (tests/fakes/scanner): its
// exit codes mapped by the settings, its crash, and its hang past the time limit; and
// the request the process service is given.
#include "platform/scan/command_scanner.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_process_runner.h"
#include "tests/support/board_tree.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kFakeScanner = std::string(TAMBERLO_BIN_DIR) + "/fake-scanner";

struct CommandCase {
  const char* name;
  std::string content;  // what the upload holds, which the stand-in acts on
  ScanVerdict verdict;
  std::string detail;
};
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandScan : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandScan, TheExitCodeSaysWhatItFound) {
  TempDir dir;
  const std::string upload = (dir.path / "UPLOAD.ZIP").string();
  WriteFileBytes(upload, GetParam().content);
  // Only a run that never ends meets the limit: the clock stands still for the others.
  FakeClock still;
  RunningClock running;
  RealProcessRunner runner(GetParam().verdict == ScanVerdict::kUnscannable &&
                                   GetParam().detail.find("within") != std::string::npos
                               ? static_cast<Clock&>(running)
                               : still);
  CommandSettings settings{kFakeScanner, {}, {0}, {1, 3}, 5'000};
  const ScanResult result = CommandScanner(runner, settings).Scan(upload);
  EXPECT_EQ(result.verdict, GetParam().verdict);
  EXPECT_EQ(result.detail, GetParam().detail);
}

const CommandCase kCommandCases[] = {
    {"Clean", "a plain text", ScanVerdict::kClean, ""},
    {"Found", "holds EICAR", ScanVerdict::kFound, "Fake.Virus"},
    {"FoundByAnotherCodeWithNoOutput", "EXIT 3", ScanVerdict::kFound, "exit code 3"},
    {"AnotherCode", "EXIT 2", ScanVerdict::kUnscannable, "the scanner ended with exit code 2"},
    {"Crash", "CRASH", ScanVerdict::kUnscannable, "the scanner ended by signal 6"},
    {"HangPastItsLimit", "HANG", ScanVerdict::kUnscannable,
     "the scanner did not end within 5 seconds"},
};
INSTANTIATE_TEST_SUITE_P(Command, CommandScan, testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandScanner, RunsTheProgramWithItsArgumentsAndThePathLastNoShell) {
  FakeProcessRunner runner;
  runner.results.push_back({ProcessEnd::kExited, 0, 0, {}});
  CommandSettings settings{"/usr/bin/clamscan", {"--no-summary", "-r"}, {0}, {1}, 7'000, 9};
  EXPECT_EQ(CommandScanner(runner, settings).Scan("/srv/up/a b;c.zip").verdict,
            ScanVerdict::kClean);
  ASSERT_EQ(runner.requests.size(), 1u);
  const ProcessRequest& request = runner.requests[0];
  EXPECT_EQ(request.program, "/usr/bin/clamscan");
  EXPECT_EQ(request.args, (std::vector<std::string>{"--no-summary", "-r", "/srv/up/a b;c.zip"}));
  EXPECT_EQ(request.limits.milliseconds, 7'000);
  EXPECT_TRUE(request.capture_output);
  EXPECT_EQ(request.wake_fd, 9);  // the stop request's: it ends the scanner
}

TEST(CommandScanner, AProgramThatCannotStartCouldNotScan) {
  FakeClock clock;
  RealProcessRunner runner(clock);
  const ScanResult result =
      CommandScanner(runner, {"/nonexistent/scanner", {}, {0}, {1}, 5'000}).Scan("/etc/hostname");
  EXPECT_EQ(result.verdict, ScanVerdict::kUnscannable);
  EXPECT_EQ(result.detail, "/nonexistent/scanner could not be started");
}

TEST(ScanDetail, KeepsPrintableTextOnlyFoldedAndCut) {
  EXPECT_EQ(ScanDetail("  Win.Test\x1b[31m \r\n EICAR\x01  "), "Win.Test[31m EICAR");
  EXPECT_EQ(ScanDetail(std::string(100, 'x')).size(), kScanDetailMax);
}

}  // namespace
