// Runs the built program on board trees, its clock driven by libfaketime.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "door/startup.h"
#include "tests/board_tree.h"
#include "tests/e2e_support.h"
#include "upload/caller_number.h"
#include "upload/program_entry.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFakeTime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// What the session's start-up shows before the run: an empty row and its banner.
const std::string kStartUp = "\r\n" + std::string(kStartBanner) + "\r\n";

struct Outcome {
  int exit_code = -1;
  std::string output;
};

// Single quotes keep the shell from expanding anything inside; a quote in the text closes the
// string, adds an escaped quote and reopens it, so it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Starts the program; it runs on while the caller goes on. Its caller's line is a pty the
// test holds, so no run ever reaches a real serial port.
FILE* StartTamberlo(const fs::path& directory, const CommandLine* line, const std::string& when,
                    const e2e::CallerPty& caller) {
  std::string command = "cd ";
  command += Quoted(directory.string());
  command += " && LD_PRELOAD=";
  command += kFakeTime;
  command += " FAKETIME=";
  // The leading @ makes libfaketime start the clock at this moment and let it run on, rather than
  // freeze it.
  command += Quoted(std::string(1, '@').append(when));
  command += " FOSSIL_COM1=";
  command += Quoted(caller.slave_path);
  // In an AddressSanitizer build the preloaded library comes ahead of the sanitizer's runtime,
  // which would otherwise refuse to start. With exec the program takes the shell's place, so
  // pclose reports the program's own status, a killing signal included.
  command += " ASAN_OPTIONS=verify_asan_link_order=0 exec ";
  command += Quoted(TAMBERLO_BIN_DIR "/tamberlo");
  if (line != nullptr) {
    for (int n = 1; n <= 8; ++n) {
      command += ' ';
      // An empty parameter still goes out as '', so those after it keep their positions.
      command += Quoted((*line)[n]);
    }
  }
  return popen(command.c_str(), "r");
}

// Collects standard output to its end and only then reaps the process: closing the pipe earlier
// could cut the program off in mid-write. An exit code of -1 means that it could not be started or
// did not exit normally.
Outcome FinishTamberlo(FILE* pipe) {
  Outcome outcome;
  if (pipe == nullptr) return outcome;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    outcome.output.append(buffer, got);
  int status = pclose(pipe);
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

// Plays the caller on the pty for as long as it lives: every description prompt is
// answered with kAnswer.
class AnsweringCaller {
 public:
  static constexpr const char* kAnswer = "Described";
  explicit AnsweringCaller(const e2e::CallerPty& pty)
      : thread_([this, fd = pty.master] {
          std::string got;
          while (!stop_) {
            got += e2e::ReadUntil(fd, "=>", 20);
            // The text is cleared only after an answer, so a prompt that arrives split over two
            // reads is still recognised.
            if (got.ends_with("=>")) {
              e2e::WriteAll(fd, std::string(kAnswer) + "\r");
              got.clear();
            }
          }
        }) {}
  ~AnsweringCaller() {
    // The thread looks at the flag only between reads, so join can wait for the read in progress
    // to return.
    stop_ = true;
    thread_.join();
  }

 private:
  // Declared before thread_ so that it is initialised before the thread starts reading it.
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

Outcome RunTamberlo(const fs::path& directory, const CommandLine* line, const std::string& when) {
  e2e::CallerPty caller;
  // Declared after the pty, so it is destroyed first and its thread has ended before the
  // descriptor it uses goes away.
  AnsweringCaller answering(caller);
  return FinishTamberlo(StartTamberlo(directory, line, when, caller));
}

class TamberloBinaryTest : public testing::Test {
 protected:
  void SetUp() override {
    // Without the library the loader would merely warn, and the run would see the real clock.
    if (!fs::exists(kFakeTime)) GTEST_SKIP() << "libfaketime is not installed";
  }
  BoardTree tree;
};

// 40000000 bytes are 39062.5 kilobytes, logged as 39063, so a half rounds up. The record and the
// messages carry the name in capitals while the moved file keeps its lower-case spelling. Five
// past midnight must read 12:05 am.
TEST_F(TamberloBinaryTest, FilesTheUploadsAtTheFakedTime) {
  tree.AddUpload("new.zip", 40000000);
  CommandLine line = tree.Line();
  Outcome run = RunTamberlo(tree.root, &line, "2026-01-09 00:05:00");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, kStartUp +
                            "Reading Beta.log...\r\n"
                            "Matching upload with log...\r\n"
                            "Enter the description for NEW.ZIP\r\n=>" +
                            AnsweringCaller::kAnswer + "\r\n\r\n" + std::string(kClosingBanner));
  EXPECT_EQ(ReadFileBytes(tree.SysopLog()),
            "Board started\r\n"
            " - Tamberlo uploaded \"NEW.ZIP\" = 39063K\r\n"
            " - Totaling 1 files in 39063 Kbytes - finished 12:05 am\r\n");
  ASSERT_EQ(tree.ReadDatabase().size(), 1u);
  EXPECT_EQ(tree.ReadDatabase()[0].UploadDate, "01/09/26");
  // Days since 1 January 1985, itself day 0: 41 years with 10 leap days make 14975, and 9 January
  // adds 8.
  EXPECT_EQ(tree.ReadDatabase()[0].UploadDay, 14983);
  EXPECT_EQ(tree.ReadDatabase()[0].Description, AnsweringCaller::kAnswer);
  EXPECT_TRUE(fs::exists(tree.files / "new.zip"));
}

TEST_F(TamberloBinaryTest, WithoutParametersWritesOnlyTheBanner) {
  auto before = tree.Snapshot();
  Outcome run = RunTamberlo(tree.root, nullptr, "2026-01-09 12:30:00");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, kStartUp + std::string(kClosingBanner));
  EXPECT_EQ(tree.Snapshot(), before);
}

// The run ends before filing anything: the upload stays where it was and no closing banner follows
// the error.
TEST_F(TamberloBinaryTest, AMissingUserFileEndsWithTheRuntimeErrorReport) {
  tree.AddUpload("NEW.ZIP", 10);
  fs::remove(tree.UserFile());
  CommandLine line = tree.Line();
  Outcome run = RunTamberlo(tree.root, &line, "2026-01-09 12:30:00");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.output, kStartUp + "Runtime error 002 at 0001:0020.\r\n");
  EXPECT_TRUE(fs::exists(tree.upload / "NEW.ZIP"));
}

TEST_F(TamberloBinaryTest, ACallersLogWithoutCallerEndsWithItsOwnCode) {
  tree.AddUpload("NEW.ZIP", 10);
  tree.WriteCallersLog("04-05-92 10:02 JOHN SMITH 14400\r\n");
  auto before = tree.Snapshot();
  CommandLine line = tree.Line();
  Outcome run = RunTamberlo(tree.root, &line, "2026-01-09 12:30:00");
  EXPECT_EQ(run.exit_code, kExitNoCallerNumber);
  ASSERT_EQ(run.output.substr(0, kStartUp.size()), kStartUp);
  // The first line end after the start-up text is also the last two bytes of the output, so
  // exactly one line follows, whatever its wording.
  EXPECT_EQ(run.output.find("\r\n", kStartUp.size()), run.output.size() - 2);
  EXPECT_EQ(tree.Snapshot(), before);
}

std::string UploadName(char node, int i) {
  std::string name(1, node);
  name += std::to_string(i);
  name += ".ZIP";
  return name;
}

TEST_F(TamberloBinaryTest, TwoNodesFilingIntoOneAreaLoseNoRecordAndNoLogLine) {
  constexpr int kEach = 150;
  // The second node has its own upload directory and user file; the area, its database
  // and the log directory are shared.
  fs::path upload2 = tree.root / "upload2";
  fs::path users2 = tree.root / "users2";
  fs::create_directory(upload2);
  fs::create_directory(users2);
  fs::copy_file(tree.UserFile(), users2 / "USER.LST");
  for (int i = 0; i < kEach; ++i) {
    tree.AddUpload(UploadName('A', i), 100 + i);
    WriteFileBytes(upload2 / UploadName('B', i), std::string(100 + i, 'b'));
  }
  CommandLine first = tree.Line();
  CommandLine second = first;
  second.params[1] = upload2.string() + "/";
  second.params[3] = users2.string() + "/";
  e2e::CallerPty caller1, caller2;
  AnsweringCaller answering1(caller1), answering2(caller2);
  // Both nodes are started before either is waited for; otherwise they would run one after the
  // other and never compete for the shared files.
  FILE* node1 = StartTamberlo(tree.root, &first, "2026-01-09 12:30:00", caller1);
  FILE* node2 = StartTamberlo(tree.root, &second, "2026-01-09 12:30:00", caller2);
  EXPECT_EQ(FinishTamberlo(node1).exit_code, 0);
  EXPECT_EQ(FinishTamberlo(node2).exit_code, 0);

  std::map<std::string, int> recorded;
  for (const FileListRecord& r : tree.ReadDatabase()) ++recorded[r.FileName.str()];
  // 300 distinct names, each counted once, rule out lost and doubled records; the file size below
  // also rules out a partial record at the end.
  EXPECT_EQ(recorded.size(), 2u * kEach);
  for (const auto& [name, count] : recorded) EXPECT_EQ(count, 1) << name;
  EXPECT_EQ(ReadFileBytes(tree.Database()).size(), 2u * kEach * kFileListRecordSize);

  std::vector<std::string> lines = tree.SysopLogLines();
  // The line already in the log, 300 upload lines and one total per node: 303.
  ASSERT_EQ(lines.size(), 1u + 2 * kEach + 2);
  int filed = 0;
  int totals = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].starts_with(" - Tamberlo uploaded \"") && lines[i].ends_with("K")) {
      ++filed;
    } else if (lines[i] == " - Totaling 150 files in 0 Kbytes - finished 12:30 pm") {
      ++totals;
    } else {
      // Two writes that ran into each other would match neither pattern and end up here.
      ADD_FAILURE() << "a broken line: " << lines[i];
    }
  }
  EXPECT_EQ(filed, 2 * kEach);
  EXPECT_EQ(totals, 2);
  EXPECT_EQ(tree.ReadUser(1).UploadCount, kEach);
  // The second node's copy of the user file must show its own 150 uploads only. The temporary
  // string lives until the decoding call has returned, so the pointer into it stays valid.
  EXPECT_EQ(DecodeUserRecord(reinterpret_cast<const uint8_t*>(
                                 ReadFileBytes(users2 / "USER.LST").data() + kUserRecordSize))
                .UploadCount,
            kEach);
}

}  // namespace
