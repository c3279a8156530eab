// The built program on uploads that are archives, made here by libarchive's writer: the
// description an archive carries, and the test that holds a damaged one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/archive_maker.h"
#include "tests/support/arj_maker.h"
#include "tests/support/board_tree.h"
#include "tests/support/e2e_run.h"

namespace fs = std::filesystem;

namespace {

// Colour codes and CR LF line ends are here on purpose: kDescription is the same text with the
// escape sequences gone and each inner line break turned into one space, so "game\r\nfor" must
// come out as "game for". Change the two strings together.
const std::string kDiz =
    "\x1B[1;32mSPACE MAZE\x1B[0m v2.1 - a maze game\r\n"
    "for two players, on one\r\n"
    "keyboard or by modem.\r\n";
const std::string kDescription =
    "SPACE MAZE v2.1 - a maze game for two players, on one keyboard or by modem.";
// Compared with whole log lines, so it must match to the last character.
const std::string kHeldLine = " - Tamberlo held \"BROKEN.ZIP\": it failed its archive test";

class ArchiveEndToEnd : public testing::Test {
 protected:
  // A skip here also keeps the test's body from running. Each test of the fixture starts from the
  // same three uploads: a sound archive with a description, a damaged one without, and plain text.
  void SetUp() override {
    if (!fs::exists(e2e::kFakeTime)) GTEST_SKIP() << "libfaketime is not installed";
    const std::string game = WordyText(300'000, 7);
    // Lower case on disk, while the tests look for MAZE.ZIP in the prompt and in the record.
    WriteFileBytes(tree.upload / "maze.zip",
                   MakeArchive({{"FILE_ID.DIZ", kDiz}, {"MAZE.EXE", game}}));
    // Only GAME.EXE is damaged. With no FILE_ID.DIZ inside, this upload still has to be asked
    // about.
    WriteFileBytes(
        tree.upload / "BROKEN.ZIP",
        FlipMemberByte(MakeArchive({{"README.TXT", "Read me"}, {"GAME.EXE", game}}), "GAME.EXE"));
    // Text that only its name calls an archive.
    WriteFileBytes(tree.upload / "NOTES.ZIP", "PKZIP notes, not a zip\r\n");
  }

  // Reads the database anew at each call and returns the first match. A missing name fails the
  // test but does not stop it: the caller goes on comparing with an empty record.
  FileListRecord Record(const std::string& name) const {
    for (const FileListRecord& r : tree.ReadDatabase())
      if (r.FileName == name) return r;
    ADD_FAILURE() << "no record of " << name;
    return {};
  }
  // The line end after the name makes the whole name count, so a longer name that begins the same
  // is no match.
  static bool Prompted(const e2e::RunResult& run, const std::string& name) {
    return run.line.find("Enter the description for " + name + "\r\n") != std::string::npos;
  }

  BoardTree tree;
};

TEST_F(ArchiveEndToEnd, AnArchivesDescriptionIsFiledUnaskedAndADamagedOneIsHeld) {
  const e2e::RunResult run = e2e::Run(e2e::BoardRun(tree));
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_FALSE(Prompted(run, "MAZE.ZIP"));
  EXPECT_EQ(Record("MAZE.ZIP").Description, kDescription);
  EXPECT_EQ(Record("MAZE.ZIP").FileFlags, 0x01);

  EXPECT_TRUE(Prompted(run, "BROKEN.ZIP"));
  EXPECT_EQ(Record("BROKEN.ZIP").Description, e2e::AnswerFor("BROKEN.ZIP"));
  // A held file has bit 0x02 on top of the usual 0x01, giving 0x03; it is still moved to the file
  // area.
  EXPECT_EQ(Record("BROKEN.ZIP").FileFlags, 0x03);
  EXPECT_TRUE(fs::exists(tree.files / "BROKEN.ZIP"));

  EXPECT_TRUE(Prompted(run, "NOTES.ZIP"));
  // 0x01 without 0x02: a file that is no archive is not held for failing as one.
  EXPECT_EQ(Record("NOTES.ZIP").FileFlags, 0x01);

  const std::vector<std::string> log = tree.SysopLogLines();
  EXPECT_EQ(std::count(log.begin(), log.end(), kHeldLine), 1);
  // Only the start of the line is matched, as what follows the "=" is not checked here.
  const auto filed = std::find_if(log.begin(), log.end(), [](const std::string& line) {
    return line.starts_with(" - Tamberlo uploaded \"BROKEN.ZIP\" = ");
  });
  // Both checks must come before the dereference: filed + 1 is valid only if the line was found,
  // and can be read only if another line follows it. The held line has to come directly after its
  // upload's line.
  ASSERT_NE(filed, log.end());
  ASSERT_NE(filed + 1, log.end());
  EXPECT_EQ(*(filed + 1), kHeldLine);
}

TEST_F(ArchiveEndToEnd, TheEnvironmentSwitchesTurnTheChecksOff) {
  e2e::RunSpec spec = e2e::BoardRun(tree);
  // One switch is given in lower case and the other in capitals, so both spellings are covered.
  spec.env["DIZREAD"] = "off";
  spec.env["ARCTEST"] = "OFF";
  const e2e::RunResult run = e2e::Run(spec);
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(Prompted(run, "MAZE.ZIP"));
  EXPECT_EQ(Record("MAZE.ZIP").Description, e2e::AnswerFor("MAZE.ZIP"));
  // With the test off, the damaged archive is filed like any other upload.
  EXPECT_EQ(Record("BROKEN.ZIP").FileFlags, 0x01);
  const std::vector<std::string> log = tree.SysopLogLines();
  EXPECT_EQ(std::count(log.begin(), log.end(), kHeldLine), 0);
}

// Whether the run has libarchive mapped when it first asks for a description, into
// *mapped (set once).
void WatchLibraryMapped(e2e::RunSpec& spec, std::optional<bool>* mapped) {
  // The lambda keeps the pointer, so the optional it points to must outlive the run.
  spec.watch = [mapped](pid_t pid, const std::string&, const std::string& line) {
    // Looks once, at the first prompt; later calls leave the answer alone.
    if (*mapped || line.find("Enter the description for ") == std::string::npos) return;
    // Has to be read while the program is still running, since its maps go when it ends.
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), {});
    *mapped = text.find("/libarchive.so") != std::string::npos;
  };
}

// The library is mapped by the first upload that reads as an archive, and by no other
// run: seen in the program's maps while it asks for the description.
TEST(LibraryEndToEnd, IsLoadedOnlyForAnArchive) {
  if (!fs::exists(e2e::kFakeTime)) GTEST_SKIP() << "libfaketime is not installed";
  struct Case {
    const char* name;
    std::string bytes;
    bool loaded;
  };
  // Neither upload brings a description, so both runs reach the prompt where the watch looks.
  const Case cases[] = {
      {"NOTES.ZIP", "PKZIP notes, not a zip\r\n", false},
      {"README.ZIP", MakeArchive({{"README.TXT", "Read me"}}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardTree tree;
    WriteFileBytes(tree.upload / c.name, c.bytes);
    e2e::RunSpec spec = e2e::BoardRun(tree);
    std::optional<bool> mapped;
    WatchLibraryMapped(spec, &mapped);
    const e2e::RunResult run = e2e::Run(spec);
    ASSERT_EQ(run.exit_code, 0) << run.out;
    // Empty means that no prompt was seen, which would leave nothing to compare below.
    ASSERT_TRUE(mapped.has_value()) << run.line;
    EXPECT_EQ(*mapped, c.loaded);
  }
}

// A duplicate is deleted unread: a run whose only archive is one never loads the library
// (seen while it asks for the other upload's description).
TEST(LibraryEndToEnd, IsNotLoadedForADuplicate) {
  if (!fs::exists(e2e::kFakeTime)) GTEST_SKIP() << "libfaketime is not installed";
  BoardTree tree;
  const std::string zip = MakeArchive({{"README.TXT", "Read me"}});
  // The same name and bytes in the file area and in the upload directory make the upload a
  // duplicate; NOTES.TXT is there to bring up a prompt.
  WriteFileBytes(tree.files / "GAME.ZIP", zip);
  WriteFileBytes(tree.upload / "GAME.ZIP", zip);
  WriteFileBytes(tree.upload / "NOTES.TXT", "notes");
  e2e::RunSpec spec = e2e::BoardRun(tree);
  std::optional<bool> mapped;
  WatchLibraryMapped(spec, &mapped);
  const e2e::RunResult run = e2e::Run(spec);
  ASSERT_EQ(run.exit_code, 0) << run.out;
  ASSERT_TRUE(mapped.has_value()) << run.line;
  EXPECT_FALSE(*mapped);
  EXPECT_FALSE(fs::exists(tree.upload / "GAME.ZIP"));
}

// With Debian's arj and unar: an ARJ is described and tested as a ZIP is.
TEST(ArjEndToEnd, AnArjsDescriptionIsFiledUnaskedAndADamagedOneIsHeld) {
  if (!fs::exists(e2e::kFakeTime)) GTEST_SKIP() << "libfaketime is not installed";
  if (!ArjToolsInstalled()) GTEST_SKIP() << "needs Debian's arj and unar installed";
  BoardTree tree;
  // The same data is packed as GAME.EXE and handed to FlipStoredByte, so the two must stay
  // identical.
  const std::string data = UnpackableBytes(20'000, 3);
  WriteFileBytes(tree.upload / "MAZE.ARJ", MakeArj({{"FILE_ID.DIZ", kDiz}, {"MAZE.EXE", data}}));
  WriteFileBytes(tree.upload / "BROKEN.ARJ",
                 FlipStoredByte(MakeArj({{"README.TXT", "Read me"}, {"GAME.EXE", data}}), data));
  const e2e::RunResult run = e2e::Run(e2e::BoardRun(tree));
  ASSERT_EQ(run.exit_code, 0) << run.out;
  std::map<std::string, FileListRecord> records;
  for (const FileListRecord& r : tree.ReadDatabase()) records[std::string(r.FileName.view())] = r;
  // Checked before the lookups below, because operator[] would quietly add an empty record for a
  // missing name.
  ASSERT_EQ(records.count("MAZE.ARJ"), 1u);
  ASSERT_EQ(records.count("BROKEN.ARJ"), 1u);
  EXPECT_EQ(run.line.find("Enter the description for MAZE.ARJ"), std::string::npos);
  EXPECT_EQ(records["MAZE.ARJ"].Description, kDescription);
  EXPECT_EQ(records["MAZE.ARJ"].FileFlags, 0x01);
  EXPECT_EQ(records["BROKEN.ARJ"].FileFlags, 0x03);
  const std::vector<std::string> log = tree.SysopLogLines();
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       " - Tamberlo held \"BROKEN.ARJ\": it failed its archive test"),
            1);
}

}  // namespace
