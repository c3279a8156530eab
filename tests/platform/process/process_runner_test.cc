/*
 * Runs real system programs through RealProcessRunner and checks the ProcessResult: how the run
 * ended, its exit code or signal, and the output kept. Each test builds a request with Request and
 * then changes the directory, a limit or the wake descriptor where it needs to. Time comes from an
 * injected clock, so only the time limit test lets it move.
 */
#include "platform/process/process_runner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "tests/fakes/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace {

ProcessRequest Request(std::string program, std::vector<std::string> args, bool capture = true) {
  // The values are matched to the fields of ProcessRequest by position, so their order must follow
  // the struct.
  return {std::move(program), std::move(args), std::string("/"), capture, {}};
}

class ProcessRunnerTest : public testing::Test {
 protected:
  FakeClock clock;  // stands still: no run here meets the time limit
  // Declared after clock, since members are initialised in order and the runner is built from it.
  RealProcessRunner runner{clock};
};

TEST_F(ProcessRunnerTest, RunsTheProgramWithItsArgumentsAsTheyStand) {
  // A shell would join the two spaces, expand $HOME and replace the star with file names.
  const ProcessResult result = runner.Run(Request("/bin/echo", {"a  b", "$HOME", "*"}));
  EXPECT_EQ(result.end, ProcessEnd::kExited);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, "a  b $HOME *\n");
}

TEST_F(ProcessRunnerTest, GivesTheExitStatus) {
  const ProcessResult result = runner.Run(Request("/bin/false", {}));
  EXPECT_EQ(result.end, ProcessEnd::kExited);
  EXPECT_EQ(result.exit_code, 1);
}

TEST_F(ProcessRunnerTest, TheEnvironmentIsAMinimalOne) {
  setenv("TAMBERLO_SECRET", "x", 1);
  const ProcessResult result = runner.Run(Request("/usr/bin/env", {}));
  unsetenv("TAMBERLO_SECRET");
  EXPECT_EQ(result.output, "PATH=/usr/bin:/bin\nLC_ALL=C.UTF-8\nHOME=/nonexistent\n");
}

TEST_F(ProcessRunnerTest, RunsInTheGivenDirectory) {
  TempDir dir;
  ProcessRequest request = Request("/bin/pwd", {});
  request.directory = dir.path.string();
  const std::string output = runner.Run(request).output;
  // Drops the newline pwd adds. The expected path is canonical because pwd reports the directory
  // with symbolic links resolved.
  EXPECT_EQ(output.substr(0, output.size() - 1), std::filesystem::canonical(dir.path).string());
  EXPECT_TRUE(output.ends_with('\n'));
}

TEST_F(ProcessRunnerTest, NothingRunsForAMissingProgramOrARelativePath) {
  EXPECT_FALSE(runner.Runnable("/nonexistent/lsar"));
  // A bare name is refused even though /bin/echo exists: PATH is not searched.
  EXPECT_FALSE(runner.Runnable("echo"));
  EXPECT_TRUE(runner.Runnable("/bin/echo"));
  EXPECT_EQ(runner.Run(Request("/nonexistent/lsar", {})).end, ProcessEnd::kNotStarted);
  EXPECT_EQ(runner.Run(Request("echo", {"x"})).end, ProcessEnd::kNotStarted);
}

TEST_F(ProcessRunnerTest, OutputPastTheCapStopsTheProgram) {
  // yes writes without end, so the run can finish only by being stopped.
  ProcessRequest request = Request("/usr/bin/yes", {});
  request.limits.output_bytes = 1000;
  const ProcessResult result = runner.Run(request);
  EXPECT_EQ(result.end, ProcessEnd::kOutputCut);
  EXPECT_EQ(result.output.size(), 1000u);
}

TEST_F(ProcessRunnerTest, OutputNotCapturedGoesNowhere) {
  EXPECT_EQ(runner.Run(Request("/bin/echo", {"x"}, false)).output, "");
}

TEST_F(ProcessRunnerTest, TheFileSizeLimitStopsAWriter) {
  TempDir dir;
  ProcessRequest request =
      Request("/bin/dd",
              {"if=/dev/zero", "of=" + (dir.path / "big").string(), "bs=4096", "count=100"}, false);
  // Room for two of dd's 4096-byte blocks out of 100; the third write raises SIGXFSZ.
  request.limits.file_bytes = 8192;
  const ProcessResult result = runner.Run(request);
  EXPECT_NE(result.end, ProcessEnd::kExited);
  EXPECT_EQ(result.signal, SIGXFSZ);
  EXPECT_LE(std::filesystem::file_size(dir.path / "big"), 8192u);
}

// The limit is on the injected clock: a second passes at each look.
// A stop request's descriptor, readable, kills the program with its group at once.
TEST_F(ProcessRunnerTest, AReadableWakeDescriptorStopsTheProgram) {
  int wake[2];
  ASSERT_EQ(pipe(wake), 0);
  ASSERT_EQ(write(wake[1], "x", 1), 1);
  // The byte is already in the pipe before the run starts, so the test does not wait out the 600
  // seconds.
  ProcessRequest request = Request("/bin/sleep", {"600"});
  request.wake_fd = wake[0];
  const ProcessResult result = runner.Run(request);
  EXPECT_EQ(result.end, ProcessEnd::kStopped);
  close(wake[0]);
  close(wake[1]);
}

TEST(ProcessRunnerTimeTest, AProgramPastTheTimeLimitIsKilledWithItsGroup) {
  RunningClock clock;
  RealProcessRunner runner(clock);
  // The background sleep inherits the shell's output. If only the shell were killed, the sleep
  // would live on and hold that output open for up to 1000 seconds.
  ProcessRequest request = Request("/bin/sh", {"-c", "/bin/sleep 1000 & echo started; wait"});
  request.limits.milliseconds = 5000;
  const ProcessResult result = runner.Run(request);
  EXPECT_EQ(result.end, ProcessEnd::kTimedOut);
}

}  // namespace
