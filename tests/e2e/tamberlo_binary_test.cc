// Runs the built program on board trees, its clock driven by libfaketime.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/exit_code.h"
#include "tests/support/board_tree.h"
#include "tests/support/e2e_run.h"
#include "upload/caller_number.h"
#include "upload/program_entry.h"

namespace fs = std::filesystem;

namespace {

using e2e::kStartUp;

// The caller's answer to every description prompt.
constexpr const char* kAnswer = "Described";

// A run of the program in directory at the faked time, with the parameters of line (none
// for nullptr). Its caller's line is a pty the test holds, so no run ever reaches a real
// serial port.
e2e::RunSpec TamberloRun(const fs::path& directory, const CommandLine* line,
                         const std::string& when) {
  // With a null line, args stays empty and the program starts without parameters. The caller
  // answers each prompt with the same text, so one constant serves for checking both the screen
  // and the record.
  e2e::RunSpec spec;
  if (line != nullptr) spec.args = e2e::Parameters(*line);
  spec.cwd = directory;
  // The "@" makes libfaketime start the clock at this time and let it run on. The tests expect a
  // log time to the minute, so a run that starts at 00:05:00 must write its totals line within 60
  // seconds to show 12:05 am.
  spec.faketime = "@" + when;
  spec.describe = [](const std::string&) { return std::string(kAnswer); };
  return spec;
}

e2e::RunResult RunTamberlo(const fs::path& directory, const CommandLine* line,
                           const std::string& when) {
  return e2e::Run(TamberloRun(directory, line, when));
}

class TamberloBinaryTest : public testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so no run is judged by the real clock.
    if (!fs::exists(e2e::kFakeTime)) GTEST_SKIP() << "libfaketime is not installed";
  }
  BoardTree tree;
};

TEST_F(TamberloBinaryTest, FilesTheUploadsAtTheFakedTime) {
  // 40000000 bytes are 39062.5 blocks of 1024, and the log is expected to show 39063K: the half is
  // rounded up.
  tree.AddUpload("new.zip", 40000000);
  CommandLine line = tree.Line();
  e2e::RunResult run = RunTamberlo(tree.root, &line, "2026-01-09 00:05:00");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, kStartUp +
                         "Reading Beta.log...\r\n"
                         "Matching upload with log...\r\n"
                         "Enter the description for NEW.ZIP\r\n=>" +
                         kAnswer + "\r\n\r\n" + std::string(kClosingBanner));
  // The whole log is compared, so the line the tree began with must survive in front and nothing
  // may follow the totals.
  EXPECT_EQ(ReadFileBytes(tree.SysopLog()),
            "Board started\r\n"
            " - Tamberlo uploaded \"NEW.ZIP\" = 39063K\r\n"
            " - Totaling 1 files in 39063 Kbytes - finished 12:05 am\r\n");
  ASSERT_EQ(tree.ReadDatabase().size(), 1u);
  EXPECT_EQ(tree.ReadDatabase()[0].UploadDate, "01/09/26");
  EXPECT_EQ(tree.ReadDatabase()[0].UploadDay, 14983);
  EXPECT_EQ(tree.ReadDatabase()[0].Description, kAnswer);
  EXPECT_TRUE(fs::exists(tree.files / "new.zip"));
}

TEST_F(TamberloBinaryTest, WithoutParametersWritesOnlyTheBanner) {
  // The snapshot is taken before the run and compared after it, so a run without parameters has to
  // leave the tree as it was.
  auto before = tree.Snapshot();
  e2e::RunResult run = RunTamberlo(tree.root, nullptr, "2026-01-09 12:30:00");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, kStartUp + std::string(kClosingBanner));
  EXPECT_EQ(tree.Snapshot(), before);
}

TEST_F(TamberloBinaryTest, VersionAndHelpArePrintedBeforeAnySession) {
  // As the banners show it, then the package's version.
  const std::string version = "Tamberlo v0.83 (package " TAMBERLO_VERSION ")\n";
  // These two checks tie the literal in the expected version text to the banners; a new version
  // number has to be changed in all of them together.
  EXPECT_TRUE(kClosingBanner.starts_with("Tamberlo v0.83\r\n"));
  EXPECT_TRUE(kStartBanner.starts_with("Tamberlo v0.83 "));
  struct Case {
    const char* option;
    std::string out;
  } cases[] = {
      {"--version", version},
      {"--help", version + std::string(kUsage)},
  };
  auto before = tree.Snapshot();
  for (const Case& c : cases) {
    e2e::RunSpec spec = TamberloRun(tree.root, nullptr, "2026-01-09 12:30:00");
    spec.args = {c.option};
    e2e::RunResult run = e2e::Run(spec);
    EXPECT_EQ(run.exit_code, 0) << c.option;
    EXPECT_EQ(run.out, c.out) << c.option;  // no start-up screen, no banner
    EXPECT_EQ(run.err, "") << c.option;
    EXPECT_EQ(run.line, "") << c.option;
  }
  EXPECT_EQ(tree.Snapshot(), before);
}

TEST_F(TamberloBinaryTest, AMissingUserFileEndsWithTheRuntimeErrorReport) {
  tree.AddUpload("NEW.ZIP", 10);
  fs::remove(tree.UserFile());
  CommandLine line = tree.Line();
  e2e::RunResult run = RunTamberlo(tree.root, &line, "2026-01-09 12:30:00");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, kStartUp + "Runtime error 002 at 0001:0020.\r\n");
  // The run ends before it files anything, so the upload must still be in its directory.
  EXPECT_TRUE(fs::exists(tree.upload / "NEW.ZIP"));
}

TEST_F(TamberloBinaryTest, ACallersLogWithoutCallerEndsWithItsOwnCode) {
  tree.AddUpload("NEW.ZIP", 10);
  // This line of the log ends without a "#" and a number, which is what leaves the run without a
  // caller number.
  tree.WriteCallersLog("04-05-92 10:02 JOHN SMITH 14400\r\n");
  auto before = tree.Snapshot();
  CommandLine line = tree.Line();
  e2e::RunResult run = RunTamberlo(tree.root, &line, "2026-01-09 12:30:00");
  EXPECT_EQ(run.exit_code, ExitStatus(ExitCode::kNoCallerNumber));
  ASSERT_EQ(run.out.substr(0, kStartUp.size()), kStartUp);
  // The wording of the message is left open: the first line end after the start-up text must be
  // the last two bytes of the output, so exactly one line follows and no closing banner.
  EXPECT_EQ(run.out.find("\r\n", kStartUp.size()), run.out.size() - 2);
  EXPECT_EQ(tree.Snapshot(), before);
}

// Builds names such as A0.ZIP and B149.ZIP; the leading letter keeps the two nodes' names apart,
// so no upload here is a duplicate.
std::string UploadName(char node, int i) {
  std::string name(1, node);
  name += std::to_string(i);
  name += ".ZIP";
  return name;
}

TEST_F(TamberloBinaryTest, TwoNodesFilingIntoOneAreaLoseNoRecordAndNoLogLine) {
  // The totals line expected further down has this count written out as 150, so both must change
  // together.
  constexpr int kEach = 150;
  // The second node has its own upload directory and user file; the area, its database
  // and the log directory are shared.
  fs::path upload2 = tree.root / "upload2";
  fs::path users2 = tree.root / "users2";
  fs::create_directory(upload2);
  fs::create_directory(users2);
  // Each node credits its own copy of the user file, so the two counts can be checked separately
  // at the end.
  fs::copy_file(tree.UserFile(), users2 / "USER.LST");
  for (int i = 0; i < kEach; ++i) {
    tree.AddUpload(UploadName('A', i), 100 + i);
    WriteFileBytes(upload2 / UploadName('B', i), std::string(100 + i, 'b'));
  }
  CommandLine first = tree.Line();
  CommandLine second = first;
  second.params[1] = upload2.string() + "/";
  second.params[3] = users2.string() + "/";
  e2e::RunResult run2;
  // The second node runs on a thread while the first runs on this one, so their filing can
  // overlap. The thread writes run2 by reference, so it must not be read before the join.
  std::thread node2([&] { run2 = RunTamberlo(tree.root, &second, "2026-01-09 12:30:00"); });
  e2e::RunResult run1 = RunTamberlo(tree.root, &first, "2026-01-09 12:30:00");
  node2.join();
  EXPECT_EQ(run1.exit_code, 0);
  EXPECT_EQ(run2.exit_code, 0);

  std::map<std::string, int> recorded;
  for (const FileListRecord& r : tree.ReadDatabase()) ++recorded[r.FileName.str()];
  // 300 different names, each counted once, rule out lost and doubled records; the byte size then
  // rules out a partial record at the end.
  EXPECT_EQ(recorded.size(), 2u * kEach);
  for (const auto& [name, count] : recorded) EXPECT_EQ(count, 1) << name;
  EXPECT_EQ(ReadFileBytes(tree.Database()).size(), 2u * kEach * kFileListRecordSize);

  // Both nodes have the same caller, so each asks for the other's new files too: an answer
  // for a file that the other node has described meanwhile is written nowhere, and logged.
  std::vector<std::string> lines = tree.SysopLogLines();
  // The least the log can hold is 303 lines: the opening one, 300 uploads and 2 totals. Lines
  // about unwritten descriptions may add to that, so this is no equality. The loop starts at 1 to
  // pass over the opening line.
  ASSERT_GE(lines.size(), 1u + 2 * kEach + 2);
  int filed = 0;
  int totals = 0;
  const std::string unwritten = " - Tamberlo could not write the description of ";
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].starts_with(" - Tamberlo uploaded \"") && lines[i].ends_with("K")) {
      ++filed;
    } else if (lines[i] == " - Totaling 150 files in 0 Kbytes - finished 12:30 pm") {
      ++totals;
    } else if (lines[i].starts_with(unwritten) && lines[i].ends_with(": its record has changed")) {
      // The prefix has no colon, so the first one in the line ends the file name; the name must be
      // one that has a record.
      std::string name = lines[i].substr(unwritten.size(), lines[i].find(':') - unwritten.size());
      EXPECT_EQ(recorded.count(name), 1u) << lines[i];
    } else {
      ADD_FAILURE() << "a broken line: " << lines[i];
    }
  }
  EXPECT_EQ(filed, 2 * kEach);
  EXPECT_EQ(totals, 2);
  // A record still holding "?" would be one that neither node described.
  for (const FileListRecord& r : tree.ReadDatabase()) EXPECT_NE(r.Description.str(), "?");
  EXPECT_EQ(tree.ReadUser(1).UploadCount, kEach);
  // Skipping one record size reads the second record, the caller's, from the second node's file.
  // The temporary string lives until the full expression ends, so the pointer stays valid while
  // the record is decoded.
  EXPECT_EQ(DecodeUserRecord(reinterpret_cast<const uint8_t*>(
                                 ReadFileBytes(users2 / "USER.LST").data() + kUserRecordSize))
                .UploadCount,
            kEach);
}

}  // namespace
