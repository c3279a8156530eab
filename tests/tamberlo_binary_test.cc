// Runs the built program on board trees, its clock driven by libfaketime.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "tests/board_tree.h"
#include "upload/caller_number.h"
#include "upload/program_entry.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFakeTime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

struct Outcome {
  int exit_code = -1;
  std::string output;
};

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

Outcome RunTamberlo(const fs::path& directory, const CommandLine* line, const std::string& when) {
  std::string command = "cd ";
  command += Quoted(directory.string());
  command += " && LD_PRELOAD=";
  command += kFakeTime;
  command += " FAKETIME=";
  command += Quoted(std::string(1, '@').append(when));
  command += " ASAN_OPTIONS=verify_asan_link_order=0 exec ";
  command += Quoted(TAMBERLO_BIN_DIR "/tamberlo");
  if (line != nullptr) {
    for (int n = 1; n <= 8; ++n) {
      command += ' ';
      command += Quoted((*line)[n]);
    }
  }
  Outcome outcome;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return outcome;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    outcome.output.append(buffer, got);
  int status = pclose(pipe);
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

class TamberloBinaryTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kFakeTime)) GTEST_SKIP() << "libfaketime is not installed";
  }
  BoardTree tree;
};

TEST_F(TamberloBinaryTest, FilesTheUploadsAtTheFakedTime) {
  tree.AddUpload("new.zip", 40000000);
  CommandLine line = tree.Line();
  Outcome run = RunTamberlo(tree.root, &line, "2026-01-09 00:05:00");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, kClosingBanner);
  EXPECT_EQ(ReadFileBytes(tree.SysopLog()),
            "Board started\r\n"
            " - Tamberlo uploaded \"NEW.ZIP\" = 39063K\r\n"
            " - Totaling 1 files in 39063 Kbytes - finished 12:05 am\r\n");
  ASSERT_EQ(tree.ReadDatabase().size(), 1u);
  EXPECT_EQ(tree.ReadDatabase()[0].UploadDate, "01/09/26");
  EXPECT_EQ(tree.ReadDatabase()[0].UploadDay, 14983);
  EXPECT_TRUE(fs::exists(tree.files / "new.zip"));
}

TEST_F(TamberloBinaryTest, WithoutParametersWritesOnlyTheBanner) {
  auto before = tree.Snapshot();
  Outcome run = RunTamberlo(tree.root, nullptr, "2026-01-09 12:30:00");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, kClosingBanner);
  EXPECT_EQ(tree.Snapshot(), before);
}

TEST_F(TamberloBinaryTest, AMissingUserFileEndsWithTheRuntimeErrorReport) {
  tree.AddUpload("NEW.ZIP", 10);
  fs::remove(tree.UserFile());
  CommandLine line = tree.Line();
  Outcome run = RunTamberlo(tree.root, &line, "2026-01-09 12:30:00");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.output, "Runtime error 002 at 0001:0020.\r\n");
  EXPECT_TRUE(fs::exists(tree.upload / "NEW.ZIP"));
}

TEST_F(TamberloBinaryTest, ACallersLogWithoutCallerEndsWithItsOwnCode) {
  tree.AddUpload("NEW.ZIP", 10);
  tree.WriteCallersLog("04-05-92 10:02 JOHN SMITH 14400\r\n");
  auto before = tree.Snapshot();
  CommandLine line = tree.Line();
  Outcome run = RunTamberlo(tree.root, &line, "2026-01-09 12:30:00");
  EXPECT_EQ(run.exit_code, kExitNoCallerNumber);
  EXPECT_EQ(run.output.find("\r\n"), run.output.size() - 2);
  EXPECT_EQ(tree.Snapshot(), before);
}

}  // namespace
