// The filing run's archive checks, on the archive reader's fake: which uploads it is
// asked about, and what its answers do to the records and SYSOP.LOG.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive/archive_reader.h"
#include "platform/process/program_end.h"
#include "tests/support/board_tree.h"
#include "tests/support/door_fixture.h"
#include "upload/code_sites.h"
#include "upload/file_uploads.h"

namespace fs = std::filesystem;
using testing::ElementsAre;

namespace {

const ArchiveAnswer kDescribed =
    ArchiveAnswered(true, true, "A maze game\r\nfor two players\r\n", ArchiveTest::kPassed);
const ArchiveAnswer kDamaged = ArchiveAnswered(true, true, "A damaged game", ArchiveTest::kFailed);

class ArchiveFilingTest : public testing::Test {
 protected:
  // JOHN SMITH is user 1, the one ReadUser(1) reads for the credit. The check is an EXPECT because
  // a constructor cannot use the ASSERT macros, which return.
  explicit ArchiveFilingTest(const std::vector<TestUser>& users = {{"SYSOP"}, {"JOHN SMITH"}})
      : tree(users) {
    EXPECT_EQ(t.dos.ChangeDir(tree.root.string()), kDosOk);
  }

  void Run() {
    t.AnswerEveryPrompt();
    FileUploads(t.door, t.line_wait, t.archives, tree.Parameters());
  }
  // The archive reader answers this for the upload's host file.
  void Answer(const std::string& host_name, const ArchiveAnswer& answer) {
    t.archives.answers[(tree.upload / host_name).string()] = answer;
  }
  void Describe(const std::string& path, const std::string& description) {
    WriteFileBytes(tree.root / "b" / "beta.log", TransferLogLine('R', path, description) + "\r\n");
  }
  FileListRecord Record(const std::string& name) {
    for (const FileListRecord& r : tree.ReadDatabase())
      if (r.FileName == name) return r;
    ADD_FAILURE() << "no record of " << name;
    return {};
  }
  std::vector<std::string> NewLogLines() {
    std::vector<std::string> lines = tree.SysopLogLines();
    lines.erase(lines.begin());
    return lines;
  }
  bool Prompted(const std::string& name) const {
    return t.terminal.written.find("Enter the description for " + name) != std::string::npos;
  }

  // The order matters: t keeps using host_files, so it comes after it and is destroyed before it.
  BoardTree tree;
  RealFileSystem host_files;
  DoorFixture t{host_files};
};

TEST_F(ArchiveFilingTest, AnUndescribedArchiveTakesItsOwnDescriptionAndIsNotAskedFor) {
  tree.AddUpload("game.zip", 100);
  tree.AddUpload("NOTES.TXT", 100);
  Answer("game.zip", kDescribed);
  Run();
  EXPECT_EQ(Record("GAME.ZIP").Description, "A maze game for two players");
  EXPECT_EQ(Record("GAME.ZIP").FileFlags, 0x01);
  EXPECT_FALSE(Prompted("GAME.ZIP"));
  EXPECT_TRUE(Prompted("NOTES.TXT"));
  // No answer was set for NOTES.TXT, so its description comes from the caller's prompt.
  EXPECT_EQ(Record("NOTES.TXT").Description, DoorFixture::kAnswer);
  // Each upload read once, before it is filed, for both.
  ASSERT_EQ(t.archives.asked.size(), 2u);
  for (const FakeArchiveReader::Asked& asked : t.archives.asked) {
    EXPECT_TRUE(asked.question.description);
    EXPECT_TRUE(asked.question.test);
  }
  // Just the directory part is compared, so it does not matter which upload was read first.
  EXPECT_EQ(t.archives.asked[0].host_path.substr(0, tree.upload.string().size()),
            tree.upload.string());
}

// With a description already in the log the reader is not asked for one, but the archive is still
// tested.
TEST_F(ArchiveFilingTest, TheTransferLogsDescriptionWins) {
  tree.AddUpload("GAME.ZIP", 100);
  Answer("GAME.ZIP", kDescribed);
  Describe("C:\\UPLOAD\\GAME.ZIP", "Described during the transfer");
  Run();
  EXPECT_EQ(Record("GAME.ZIP").Description, "Described during the transfer");
  ASSERT_EQ(t.archives.asked.size(), 1u);
  EXPECT_FALSE(t.archives.asked[0].question.description);
  EXPECT_TRUE(t.archives.asked[0].question.test);
}

TEST_F(ArchiveFilingTest, AnArchiveThatFailsItsTestIsFiledHeldWithOneLogLine) {
  // Sizes are rounded to Kbytes file by file and then added: 3000 bytes give 3 and 100 bytes give
  // 0, so the totals line says 3.
  tree.AddUpload("BROKEN.ZIP", 3000);
  tree.AddUpload("GOOD.ZIP", 100);
  Answer("BROKEN.ZIP", kDamaged);
  Answer("GOOD.ZIP", kDescribed);
  Run();
  // A held file has 0x02 on top of the 0x01 of a file filed normally.
  EXPECT_EQ(Record("BROKEN.ZIP").FileFlags, 0x03);
  EXPECT_EQ(Record("BROKEN.ZIP").Description, "A damaged game");
  EXPECT_EQ(Record("GOOD.ZIP").FileFlags, 0x01);
  EXPECT_TRUE(fs::exists(tree.files / "BROKEN.ZIP"));
  std::vector<std::string> lines = NewLogLines();
  // Counted rather than looked up by position, so either archive may be filed first.
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       " - Tamberlo held \"BROKEN.ZIP\": it failed its archive test"),
            1);
  EXPECT_EQ(lines.size(), 4u);  // two filed, one held, the totals
  // Filed as usual otherwise: in the totals and the caller's credit.
  EXPECT_EQ(lines.back(), " - Totaling 2 files in 3 Kbytes - finished 10:15 am");
  EXPECT_EQ(tree.ReadUser(1).UploadCount, 2);
}

TEST_F(ArchiveFilingTest, TheHeldLineFollowsTheFiledLine) {
  tree.AddUpload("BROKEN.ZIP", 100);
  Answer("BROKEN.ZIP", kDamaged);
  Run();
  EXPECT_THAT(NewLogLines(),
              ElementsAre(" - Tamberlo uploaded \"BROKEN.ZIP\" = 0K",
                          " - Tamberlo held \"BROKEN.ZIP\": it failed its archive test",
                          " - Totaling 1 files in 0 Kbytes - finished 10:15 am"));
}

// A failed test holds the file, and so does one that gave up at a limit: a bomb must not
// look like a sound file. What is untestable or untested does not hold it.
TEST_F(ArchiveFilingTest, AFailedTestOrOneGivenUpHolds) {
  const struct {
    const char* name;
    ArchiveTest test;
    ArchiveLimit limit;
    const char* held_line;  // nullptr: not held
  } cases[] = {
      {"PASSED.ZIP", ArchiveTest::kPassed, ArchiveLimit::kNone, nullptr},
      {"LOCKED.ZIP", ArchiveTest::kUntestable, ArchiveLimit::kNone, nullptr},
      {"PLAIN.ZIP", ArchiveTest::kNotTested, ArchiveLimit::kNone, nullptr},
      {"BROKEN.ZIP", ArchiveTest::kFailed, ArchiveLimit::kNone, "it failed its archive test"},
      {"MANY.ZIP", ArchiveTest::kGaveUp, ArchiveLimit::kMembers,
       "it could not be tested: more than 100,000 members"},
      {"HUGE.ZIP", ArchiveTest::kGaveUp, ArchiveLimit::kBytes,
       "it could not be tested: more than 8 GiB unpacked"},
      {"SLOW.ZIP", ArchiveTest::kGaveUp, ArchiveLimit::kTime,
       "it could not be tested: more than 30 seconds"},
      {"BOMB.ZIP", ArchiveTest::kGaveUp, ArchiveLimit::kRatio,
       "it could not be tested: it unpacks to more than 1,000 times its size"},
      {"LISTED.ARJ", ArchiveTest::kGaveUp, ArchiveLimit::kListing,
       "it could not be tested: a listing of more than 4 MiB"},
      {"LATE.ZIP", ArchiveTest::kGaveUp, ArchiveLimit::kStopRequested,
       "it could not be tested: the run was asked to end"},
  };
  for (const auto& c : cases) {
    tree.AddUpload(c.name, 100);
    Answer(c.name, ArchiveAnswered(c.test != ArchiveTest::kNotTested, false, "", c.test, c.limit));
  }
  Run();
  const std::vector<std::string> lines = NewLogLines();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Record(c.name).FileFlags, c.held_line != nullptr ? 0x03 : 0x01);
    if (c.held_line != nullptr) {
      EXPECT_EQ(std::count(lines.begin(), lines.end(),
                           " - Tamberlo held \"" + std::string(c.name) + "\": " + c.held_line),
                1);
    }
  }
  EXPECT_EQ(lines.size(), std::size(cases) + 7 + 1);  // filed, held and the totals
}

// A duplicate is deleted unread: a bomb sent twice costs nothing the second time.
TEST_F(ArchiveFilingTest, ADuplicateIsNotRead) {
  WriteFileBytes(tree.files / "GAME.ZIP", "the area's copy");
  tree.AddUpload("game.zip", 100);
  tree.AddUpload("NEW.ZIP", 100);
  Answer("game.zip", kDamaged);
  Answer("NEW.ZIP", kDescribed);
  Run();
  ASSERT_EQ(t.archives.asked.size(), 1u);
  EXPECT_EQ(t.archives.asked[0].host_path, (tree.upload / "NEW.ZIP").string());
  EXPECT_FALSE(fs::exists(tree.upload / "game.zip"));
}

// The host failing to read an upload ends the run with the report before that upload is
// filed: the rerun files it whole. What was filed before it stays filed.
TEST_F(ArchiveFilingTest, AHostErrorReadingAnArchiveEndsTheRunBeforeItIsFiled) {
  tree.AddUpload("A.ZIP", 100);
  tree.AddUpload("B.ZIP", 100);
  ArchiveAnswer unread;
  unread.io_error = kDosReadFault;
  Answer("A.ZIP", kDescribed);
  Answer("B.ZIP", unread);
  t.AnswerEveryPrompt();
  try {
    FileUploads(t.door, t.line_wait, t.archives, tree.Parameters());
    ADD_FAILURE() << "the run went on";
  } catch (const RuntimeError& failure) {
    EXPECT_EQ(failure.error, kDosReadFault);
    EXPECT_EQ(failure.site.segment, kSiteArchiveRead.segment);
    EXPECT_EQ(failure.site.offset, kSiteArchiveRead.offset);
  }
  EXPECT_TRUE(fs::exists(tree.upload / "B.ZIP"));
  for (const FileListRecord& r : tree.ReadDatabase()) EXPECT_NE(r.FileName, "B.ZIP");
}

// Without the archive reader's library, SYSOP.LOG says so once, and the archives are filed
// untested, not held.
TEST_F(ArchiveFilingTest, AReaderThatCannotLoadIsSaidOnce) {
  ArchiveAnswer unreadable;
  unreadable.archive = true;
  unreadable.unreadable = "libarchive.so.13: cannot open shared object file";
  for (const char* name : {"A.ZIP", "B.ZIP"}) {
    tree.AddUpload(name, 100);
    Answer(name, unreadable);
  }
  Run();
  const std::vector<std::string> lines = NewLogLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       " - Tamberlo cannot read archives (libarchive.so.13: cannot open shared "
                       "object file): they are filed untested"),
            1);
  EXPECT_EQ(lines.size(), 4u);  // the line, two filed, the totals
  EXPECT_EQ(Record("A.ZIP").FileFlags, 0x01);
}

// Once the run is asked to end, the reader is told, and reads no further.
TEST_F(ArchiveFilingTest, TheReaderIsToldOfAStopRequest) {
  tree.AddUpload("A.ZIP", 100);
  Answer("A.ZIP", kDescribed);
  Run();
  ASSERT_EQ(t.archives.asked.size(), 1u);
  EXPECT_EQ(t.archives.asked[0].question.stop, &t.door.stop);
}

class HeldCallerArchiveTest : public ArchiveFilingTest {
 protected:
  // The true marks JOHN SMITH as awaiting validation, which holds his files whatever their test
  // found.
  HeldCallerArchiveTest() : ArchiveFilingTest({{"SYSOP"}, {"JOHN SMITH", true}}) {}
};

TEST_F(HeldCallerArchiveTest, ACallerAwaitingValidationHasEveryFileHeldAsBefore) {
  tree.AddUpload("GOOD.ZIP", 100);
  tree.AddUpload("BROKEN.ZIP", 100);
  Answer("GOOD.ZIP", kDescribed);
  Answer("BROKEN.ZIP", kDamaged);
  Run();
  EXPECT_EQ(Record("GOOD.ZIP").FileFlags, 0x03);
  EXPECT_EQ(Record("BROKEN.ZIP").FileFlags, 0x03);
  // Two filed lines and the totals leave room for one held line, though both files are held: a
  // hold that comes from the caller is not logged.
  EXPECT_EQ(NewLogLines().size(), 4u);
}

// A check is off just for the word OFF, in upper or lower case. An unset variable, an empty value,
// "no" and "OFF " with a space after it all leave it on.
TEST_F(ArchiveFilingTest, TheSwitchesTurnEachCheckOff) {
  const struct {
    const char* describe;
    const char* test;
    bool asks_description;
    bool asks_test;
  } cases[] = {
      {nullptr, nullptr, true, true}, {"OFF", nullptr, false, true}, {nullptr, "off", true, false},
      {"Off", "OFF", false, false},   {"ON", "no", true, true},      {"OFF ", "", true, true},
  };
  int round = 0;
  for (const auto& c : cases) {
    // The rounds share one fixture, so the variables and the reader's list of questions are
    // emptied, or the last round's would be counted again.
    t.environment.values.clear();
    if (c.describe) t.environment.values["DIZREAD"] = c.describe;
    if (c.test) t.environment.values["ARCTEST"] = c.test;
    t.archives.asked.clear();
    // A new name each round: a record of the caller's for a file not in the area would be
    // taken up again.
    const std::string name = "GAME" + std::to_string(++round) + ".ZIP";
    tree.AddUpload(name, 100);
    Answer(name, kDamaged);
    Run();
    SCOPED_TRACE(std::string(c.describe ? c.describe : "-") + " " + (c.test ? c.test : "-"));
    // With both checks off the reader is not called at all, rather than called with an empty
    // question.
    if (!c.asks_description && !c.asks_test) {
      EXPECT_TRUE(t.archives.asked.empty());
    } else {
      ASSERT_EQ(t.archives.asked.size(), 1u);
      EXPECT_EQ(t.archives.asked[0].question.description, c.asks_description);
      EXPECT_EQ(t.archives.asked[0].question.test, c.asks_test);
    }
    // The database grows by one record a round, and the newest is at the end.
    const FileListRecord r = tree.ReadDatabase().back();
    // The archive is damaged in every round, so the held bit shows whether the test's result was
    // used.
    EXPECT_EQ(r.FileFlags, c.asks_test ? 0x03 : 0x01);
  }
}

TEST_F(ArchiveFilingTest, ADuplicateIsDeletedWhateverItsTestFound) {
  WriteFileBytes(tree.files / "GAME.ZIP", "the area's copy");
  tree.AddUpload("game.zip", 100);
  Answer("game.zip", kDamaged);
  Run();
  // The single line also shows that a run with nothing but a duplicate writes no held line and no
  // totals.
  EXPECT_THAT(NewLogLines(), ElementsAre(" - Tamberlo uploaded a duplicate GAME.ZIP"));
  EXPECT_FALSE(fs::exists(tree.upload / "game.zip"));
  EXPECT_EQ(ReadFileBytes(tree.files / "GAME.ZIP"), "the area's copy");
}

TEST_F(ArchiveFilingTest, AnUploadUnderAnAliasIsReadThroughIt) {
  // The answer is stored under the alias alone, so its description reaches the record just when
  // the reader is asked by that name.
  tree.AddUpload("Long Game Name.zip", 100);
  // The upload has its alias as its name on the host before it is read.
  Answer("LONGGA~1.ZIP", kDescribed);
  Run();
  ASSERT_EQ(tree.ReadDatabase().size(), 1u);
  EXPECT_EQ(tree.ReadDatabase()[0].FileName, "LONGGA~1.ZIP");
  EXPECT_EQ(tree.ReadDatabase()[0].Description, "A maze game for two players");
}

// The host's files, but SYSOP.LOG has no room for the held line.
class NoRoomForTheHeldLine : public RealFileSystem {
 public:
  int Append(int handle, const void* data, size_t size) override {
    if (std::string_view(static_cast<const char*>(data), size).find("archive test") !=
        std::string_view::npos)
      return ENOSPC;
    return RealFileSystem::Append(handle, data, size);
  }
};

TEST(ArchiveFilingFaultTest, AHeldLineThatDoesNotFitEndsTheRunAtItsOwnSite) {
  BoardTree tree;
  tree.AddUpload("BROKEN.ZIP", 100);
  NoRoomForTheHeldLine file_system;
  DoorFixture t{file_system};
  ASSERT_EQ(t.dos.ChangeDir(tree.root.string()), kDosOk);
  t.archives.answers[(tree.upload / "BROKEN.ZIP").string()] = kDamaged;
  try {
    FileUploads(t.door, t.line_wait, t.archives, tree.Parameters());
    ADD_FAILURE() << "the run went on";
  } catch (const RuntimeError& failure) {
    EXPECT_EQ(failure.error, kDosDiskFull);
    EXPECT_EQ(failure.site.segment, kSiteFailedTestLine.segment);
    EXPECT_EQ(failure.site.offset, kSiteFailedTestLine.offset);
  }
  // Recorded held, and still where the caller left it.
  ASSERT_EQ(tree.ReadDatabase().size(), 1u);
  EXPECT_EQ(tree.ReadDatabase()[0].FileFlags, 0x03);
  EXPECT_TRUE(fs::exists(tree.upload / "BROKEN.ZIP"));
}

}  // namespace
