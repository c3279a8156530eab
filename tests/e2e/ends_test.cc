// Ends that come from inside the program: a crash signal ends it by that signal, and an
// unexpected failure (no memory) ends it with exit code 10 and a one-line message. Either
// way the node's terminal is back in the modes it had and no upload is lost.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <string>

#include "platform/process/exit_code.h"
#include "tests/support/e2e_run.h"

namespace {

class Crashed : public testing::TestWithParam<int> {};

TEST_P(Crashed, DiesByTheSignalWithTheTerminalRestored) {
  BoardTree board;
  WriteFileBytes(board.upload / "ONE.ZIP", std::string(2000, 'x'));
  e2e::Snapshot before = e2e::Take(board);
  e2e::RunSpec spec = e2e::BoardRun(board);
  spec.terminal = true;
  spec.describe = [](const std::string&) { return std::nullopt; };
  bool sent = false;
  spec.watch = [&](pid_t pid, const std::string&, const std::string& line) {
    if (sent || line.find("=>") == std::string::npos) return;
    kill(pid, GetParam());
    sent = true;
  };

  e2e::RunResult run = e2e::Run(spec);

  ASSERT_TRUE(sent) << "the run asked for no description";
  ASSERT_FALSE(run.hung);
  EXPECT_EQ(run.signal, GetParam());
  EXPECT_EQ(run.modes_after, run.modes_before) << "the terminal was not restored";
  e2e::ExpectNothingLost(board, before);
}

INSTANTIATE_TEST_SUITE_P(Table, Crashed, testing::Values(SIGSEGV, SIGBUS, SIGFPE, SIGABRT),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string("SIG") + sigabbrev_np(info.param);
                         });

// The transfer log is read whole: one of 4 GB (sparse) under an address space of 256 MB
// runs the program out of memory before any upload is filed.
TEST(OutOfMemory, EndsWithItsCodeAndAMessageAndRestoresTheTerminal) {
  if (e2e::kSanitizedBuild) GTEST_SKIP() << "the sanitizer's allocator reports and aborts instead";
  BoardTree board;
  WriteFileBytes(board.upload / "ONE.ZIP", std::string(2000, 'x'));
  std::filesystem::resize_file(board.root / "b" / "beta.log", uint64_t{4} << 30);
  e2e::Snapshot before = e2e::Take(board);
  e2e::RunSpec spec = e2e::BoardRun(board);
  spec.terminal = true;
  spec.address_space_limit = uint64_t{256} << 20;

  e2e::RunResult run = e2e::Run(spec);

  ASSERT_FALSE(run.hung);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, ExitStatus(ExitCode::kInternalFailure));
  EXPECT_NE(run.out.find("Tamberlo: out of memory; the run ended."), std::string::npos) << run.out;
  EXPECT_EQ(run.modes_after, run.modes_before) << "the terminal was not restored";
  e2e::ExpectNothingLost(board, before);
  EXPECT_EQ(e2e::FilesIn(board.upload), std::vector<std::string>{"ONE.ZIP"});
}

}  // namespace
