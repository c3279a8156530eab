/*
 * Runs FileUploads against a temporary board tree and compares what it leaves on disk with the
 * expected result: the area's database, SYSOP.LOG, the user file and the two file directories.
 * BoardTree provides the files, DoorFixture the clock, terminal and archive answers, and the
 * host's real file system sits beneath both. A test places its uploads and changes the tree or
 * clock first, then starts the run, because the run reads them as it goes. Runs that should
 * succeed go through Run; runs that should end with a runtime error are caught and checked for the
 * error number and the site where it arose.
 */
#include "upload/file_uploads.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process/program_end.h"
#include "records/real6.h"
#include "tests/support/board_tree.h"
#include "tests/support/case_name.h"
#include "tests/support/door_fixture.h"
#include "upload/caller_number.h"
#include "upload/code_sites.h"

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// The caller is the user at index 1 and starts with 10 kilobytes and 4 uploads. Because neither is
// zero, a test can tell a credit that was added from one that replaced the old value. Derived
// fixtures pass other users through the constructor.
class FileUploadsTest : public testing::Test {
 protected:
  explicit FileUploadsTest(const std::vector<TestUser>& users = {{"SYSOP"},
                                                                 {"JOHN SMITH", false, 10, 4}})
      : tree(users) {
    // An ASSERT macro returns from the function, which a constructor does not allow, so a failure
    // here is noted and construction goes on.
    EXPECT_EQ(t.dos.ChangeDir(tree.root.string()), kDosOk);
  }

  void Run(const UploadChecks& checks = {}) {
    t.AnswerEveryPrompt();
    try {
      FileUploads(t.door, t.line_wait, t.archives, tree.Parameters(), checks);
    } catch (const RuntimeError& failure) {
      // The failure is recorded with its details first, then thrown again so that the test body
      // stops and does not check a half-finished run.
      ADD_FAILURE() << RuntimeErrorReport(failure);
      throw;
    }
  }

  // Catches RuntimeError alone; a ProgramEnd passes through to the test, which then fails. If the
  // run succeeds, the failure is noted and an empty error is returned so that the caller's
  // comparisons can still run.
  RuntimeError RunFailing() {
    t.AnswerEveryPrompt();
    try {
      FileUploads(t.door, t.line_wait, t.archives, tree.Parameters());
    } catch (const RuntimeError& failure) {
      return failure;
    }
    ADD_FAILURE() << "the run did not fail";
    return {};
  }

  void DebugOn() { fs::create_directory(tree.root / "Tamber.bug"); }

  // SYSOP.LOG without the line it held before the run.
  std::vector<std::string> NewLogLines() {
    std::vector<std::string> lines = tree.SysopLogLines();
    // The old first line must still be there, which shows that the run added to the log instead of
    // rewriting it.
    EXPECT_EQ(lines.front(), "Board started");
    lines.erase(lines.begin());
    return lines;
  }

  BoardTree tree;
  RealFileSystem host_files;
  DoorFixture t{host_files};
};

// Differs from the base fixture in the second field alone, which marks the caller as one whose
// uploads wait for validation. The starting counters stay the same, so results can be compared.
class HeldCallerTest : public FileUploadsTest {
 protected:
  HeldCallerTest() : FileUploadsTest({{"SYSOP"}, {"JOHN SMITH", true, 10, 4}}) {}
};

bool SameSite(const CodeSite& a, const CodeSite& b) {
  return a.segment == b.segment && a.offset == b.offset;
}

TEST_F(FileUploadsTest, FilesANewUploadRecordsLogsMovesAndCredits) {
  tree.AddUpload("foo.zip", 100);
  Run();
  std::vector<FileListRecord> records = tree.ReadDatabase();
  ASSERT_EQ(records.size(), 1u);
  const FileListRecord& r = records[0];
  EXPECT_EQ(r.FileName, "FOO.ZIP");
  EXPECT_EQ(r.Description, DoorFixture::kAnswer);  // "?" until the description pass
  EXPECT_EQ(r.Tally, 0);
  // 100 bytes are 0.78 of a 128-byte block and round to 1. In kilobytes the same size rounds to 0,
  // so below the caller's kilobytes stay at 10 while the upload count goes from 4 to 5.
  EXPECT_EQ(r.SizeBlocks, 1);
  EXPECT_EQ(r.Uploader, "John Smith");
  EXPECT_EQ(r.UploadDate, "04/05/92");
  EXPECT_EQ(r.UploadDay, 2651);
  EXPECT_EQ(r.FileFlags, 0x01);
  EXPECT_EQ(r.Spare, 0);
  EXPECT_EQ(r.Reserved, 0);
  EXPECT_THAT(NewLogLines(), ElementsAre(" - Tamberlo uploaded \"FOO.ZIP\" = 0K",
                                         " - Totaling 1 files in 0 Kbytes - finished 10:15 am"));
  EXPECT_FALSE(fs::exists(tree.upload / "foo.zip"));
  // Moved under its own name, the file keeps its host spelling.
  EXPECT_EQ(ReadFileBytes(tree.files / "foo.zip").size(), 100u);
  UserRecord caller = tree.ReadUser(1);
  EXPECT_EQ(RoundReal6(caller.UploadKilobytes), 10);
  EXPECT_EQ(caller.UploadCount, 5);
}

TEST_F(FileUploadsTest, WritesTheRecordByteForByte) {
  tree.AddUpload("FOO.ZIP", 100);
  Run();
  FileListRecord expected;
  expected.FileName = "FOO.ZIP";
  expected.Description = DoorFixture::kAnswer;
  expected.SizeBlocks = 1;
  expected.Uploader = "John Smith";
  expected.UploadDate = "04/05/92";
  expected.UploadDay = 2651;
  expected.FileFlags = 0x01;
  // Comparing the whole file also covers what field checks miss: bytes left over behind short
  // strings, the fields not set above, and anything written after the one record.
  EXPECT_EQ(ReadFileBytes(tree.Database()), FileListRecordBytes(expected));
}

TEST_F(FileUploadsTest, CreditRewritesOnlyTheCountersOfTheCallersRecord) {
  std::string before = ReadFileBytes(tree.UserFile());
  // Each 600-byte file rounds up to 1 kilobyte on its own, so the credit is 2: 10 becomes 12, and
  // the count goes from 4 to 6. Rounding the sum of 1200 bytes would give 1 instead.
  tree.AddUpload("A.TXT", 600);
  tree.AddUpload("B.TXT", 600);
  Run();
  std::string after = ReadFileBytes(tree.UserFile());
  ASSERT_EQ(after.size(), before.size());
  TestUser credited{"JOHN SMITH", false, 12, 6};
  EXPECT_EQ(after.substr(0, kUserRecordSize), before.substr(0, kUserRecordSize));
  // The expected record is built from the same user with new counters, so a change to any other
  // byte of the caller's record makes this fail.
  EXPECT_EQ(after.substr(kUserRecordSize), UserRecordBytes(credited));
  EXPECT_EQ(NewLogLines().back(), " - Totaling 2 files in 2 Kbytes - finished 10:15 am");
}

// The host's files, with every write and range lock of the caller's record noted.
class CallersRecordCalls : public RealFileSystem {
 public:
  // The call is noted before it is passed on, so the list shows the order in which the run made
  // its calls, whatever each one returned.
  int WriteAt(int handle, uint64_t offset, const void* data, size_t size) override {
    Note("WriteAt", offset, size);
    return RealFileSystem::WriteAt(handle, offset, data, size);
  }
  int LockRange(int handle, uint64_t offset, uint64_t size) override {
    Note("LockRange", offset, size);
    return RealFileSystem::LockRange(handle, offset, size);
  }
  int UnlockRange(int handle, uint64_t offset, uint64_t size) override {
    Note("UnlockRange", offset, size);
    return RealFileSystem::UnlockRange(handle, offset, size);
  }
  std::vector<std::string> calls;  // "WriteAt 1037 24"

 private:
  // Picks calls by their starting offset alone, whatever the handle: the range from one record
  // size up to two is the record at index 1, the caller's. With a single upload and an empty
  // database, the file record is written at offset 0 and stays out of the list.
  void Note(const char* call, uint64_t offset, uint64_t size) {
    if (offset >= kUserRecordSize && offset < 2 * kUserRecordSize) {
      calls.push_back(std::string(call) + " " + std::to_string(offset) + " " +
                      std::to_string(size));
    }
  }
};

// Both counters in one write, under the record's lock, so a kill leaves the credit whole
// or not at all.
TEST(FileUploadsCredit, WritesBothCountersInOneWriteUnderTheRecordsLock) {
  BoardTree tree({{"SYSOP"}, {"JOHN SMITH", false, 10, 4}});
  // The counting file system has to be in place when the door is built, so this test sets up its
  // own objects instead of using the fixture.
  CallersRecordCalls files;
  DoorFixture t{files};
  ASSERT_EQ(t.dos.ChangeDir(tree.root.string()), kDosOk);
  tree.AddUpload("A.TXT", 600);
  t.AnswerEveryPrompt();
  FileUploads(t.door, t.line_wait, t.archives, tree.Parameters());
  // Offset and length are both one record size, because the caller's record is the second in the
  // file. The lock covers all of it, although the write touches just a part.
  const std::string record =
      std::to_string(kUserRecordSize) + " " + std::to_string(kUserRecordSize);
  // The span runs from the start of the kilobytes field to the end of the count, whose two bytes
  // are the "+ 2".
  const std::string span = std::to_string(kUserRecordSize + kUploadKilobytesAt) + " " +
                           std::to_string(kUploadCountAt + 2 - kUploadKilobytesAt);
  // ElementsAre demands exactly these calls in this order, so a second write to the record or a
  // write outside the lock fails the test.
  EXPECT_THAT(files.calls,
              ElementsAre("LockRange " + record, "WriteAt " + span, "UnlockRange " + record));
  UserRecord caller = tree.ReadUser(1);
  EXPECT_EQ(RoundReal6(caller.UploadKilobytes), 11);
  EXPECT_EQ(caller.UploadCount, 5);
}

struct SizeCase {
  uint64_t size;
  uint16_t blocks;
  int kilobytes;
};

// The base fixture already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class FileUploadsSizeTest : public FileUploadsTest, public testing::WithParamInterface<SizeCase> {};

TEST_P(FileUploadsSizeTest, RoundsBlocksAndKilobytes) {
  tree.AddUpload("SIZED.BIN", GetParam().size);
  UploadChecks checks;
  checks.config.rules.empty = RuleOutcome::kFile;  // the empty file is filed as any other
  Run(checks);
  std::vector<FileListRecord> records = tree.ReadDatabase();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].SizeBlocks, GetParam().blocks);
  std::string k = std::to_string(GetParam().kilobytes);
  EXPECT_THAT(NewLogLines(),
              ElementsAre(" - Tamberlo uploaded \"SIZED.BIN\" = " + k + "K",
                          " - Totaling 1 files in " + k + " Kbytes - finished 10:15 am"));
  EXPECT_EQ(RoundReal6(tree.ReadUser(1).UploadKilobytes), 10 + GetParam().kilobytes);
}

// Both units round to the nearest, with halves going up. 63 bytes give (63 + 64) / 128 = 0 blocks
// and 64 bytes give 1; 511 bytes give (511 + 512) / 1024 = 0 kilobytes and 512 give 1. Blocks stop
// at 65535: 8388543 bytes just reach that by rounding, 8388544 would be 65536 and are held at the
// limit. Kilobytes have no such limit here, so 40000000 bytes still count as 39063.
INSTANTIATE_TEST_SUITE_P(Table, FileUploadsSizeTest,
                         testing::Values(SizeCase{0, 0, 0}, SizeCase{63, 0, 0}, SizeCase{64, 1, 0},
                                         SizeCase{511, 4, 0}, SizeCase{512, 4, 1},
                                         SizeCase{1536, 12, 2}, SizeCase{8388543, 65535, 8192},
                                         SizeCase{8388544, 65535, 8192},
                                         SizeCase{40000000, 65535, 39063}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                           return "Bytes" + std::to_string(info.param.size);
                         });

TEST_F(FileUploadsTest, DeletesDuplicatesWhateverTheirCase) {
  // The area's copy differs from the upload in case and in content, so the checks below can tell
  // which of the two was deleted and that the survivor was not overwritten.
  WriteFileBytes(tree.files / "Foo.Zip", "the area's copy");
  tree.AddUpload("foo.zip", 700);
  std::string users_before = ReadFileBytes(tree.UserFile());
  Run();
  EXPECT_FALSE(fs::exists(tree.upload / "foo.zip"));
  EXPECT_EQ(ReadFileBytes(tree.files / "Foo.Zip"), "the area's copy");
  // A run that files nothing writes no totals line and leaves the user file untouched, so the
  // duplicate's line stands alone.
  EXPECT_THAT(NewLogLines(), ElementsAre(" - Tamberlo uploaded a duplicate FOO.ZIP"));
  EXPECT_THAT(tree.ReadDatabase(), IsEmpty());
  EXPECT_EQ(ReadFileBytes(tree.UserFile()), users_before);
}

TEST_F(FileUploadsTest, FilesNewFilesBesideDuplicates) {
  WriteFileBytes(tree.files / "OLD.ZIP", "x");
  tree.AddUpload("OLD.ZIP", 10);
  tree.AddUpload("new.zip", 2048);
  Run();
  std::vector<std::string> lines = NewLogLines();
  // The directory scan may deliver the two uploads in either order, so the lines are compared
  // without regard to order. The totals must still come last, which is checked separately, and
  // they count the new file but not the duplicate.
  EXPECT_THAT(lines,
              testing::UnorderedElementsAre(" - Tamberlo uploaded a duplicate OLD.ZIP",
                                            " - Tamberlo uploaded \"NEW.ZIP\" = 2K",
                                            " - Totaling 1 files in 2 Kbytes - finished 10:15 am"));
  EXPECT_EQ(lines.back(), " - Totaling 1 files in 2 Kbytes - finished 10:15 am");
  EXPECT_THAT(fs::is_empty(tree.upload), true);
}

TEST_F(FileUploadsTest, KeepsNamesInAnyCaseUpperCased) {
  tree.AddUpload("readme.txt", 10);
  tree.AddUpload("MiXeD.Doc", 10);
  Run();
  std::vector<std::string> names;
  for (const FileListRecord& r : tree.ReadDatabase()) names.push_back(r.FileName.str());
  EXPECT_THAT(names, testing::UnorderedElementsAre("README.TXT", "MIXED.DOC"));
  EXPECT_TRUE(fs::exists(tree.files / "readme.txt"));
  EXPECT_TRUE(fs::exists(tree.files / "MiXeD.Doc"));
}

TEST_F(FileUploadsTest, AppendsAfterTheRecordsAlreadyThere) {
  FileListRecord old;
  old.FileName = "OLD.ZIP";
  old.Description = "An older file";
  old.Uploader = "Someone Else";
  // Two earlier records make the append visible: the new record must start at twice the record
  // size, and the bytes before it must not change.
  std::string existing = FileListRecordBytes(old) + FileListRecordBytes(old);
  WriteFileBytes(tree.Database(), existing);
  tree.AddUpload("NEW.ZIP", 10);
  Run();
  std::string bytes = ReadFileBytes(tree.Database());
  ASSERT_EQ(bytes.size(), 3u * kFileListRecordSize);
  EXPECT_EQ(bytes.substr(0, existing.size()), existing);
  EXPECT_EQ(tree.ReadDatabase()[2].FileName, "NEW.ZIP");
}

TEST_F(FileUploadsTest, StartsNewLogLinesAtAnEndOfFileMark) {
  // 0x1A is the DOS end-of-file mark. The new lines start at the first of the two marks and
  // replace both; if they followed the marks, a DOS program reading the log as text would stop
  // before them.
  WriteFileBytes(tree.SysopLog(), "Board started\r\n\x1A\x1A");
  tree.AddUpload("NEW.ZIP", 10);
  Run();
  EXPECT_EQ(ReadFileBytes(tree.SysopLog()),
            "Board started\r\n - Tamberlo uploaded \"NEW.ZIP\" = 0K\r\n"
            " - Totaling 1 files in 0 Kbytes - finished 10:15 am\r\n");
}

TEST_F(FileUploadsTest, EmptyUploadDirectoryWritesOnlyTheDebugLine) {
  DebugOn();
  std::string users_before = ReadFileBytes(tree.UserFile());
  Run();
  EXPECT_THAT(NewLogLines(), ElementsAre("-- Tamber Debug: Past FindFirst"));
  EXPECT_EQ(ReadFileBytes(tree.UserFile()), users_before);
}

TEST_F(FileUploadsTest, EmptyUploadDirectoryWithoutDebugWritesNothing) {
  Run();
  EXPECT_THAT(NewLogLines(), IsEmpty());
}

TEST_F(FileUploadsTest, ADirectoryNamedTamberBugSwitchesOnTheDebugLines) {
  DebugOn();
  tree.AddUpload("ONE.ZIP", 1024);
  Run();
  // The element of Line() used here is the area's path with its trailing separator, so the debug
  // line names the destination of the move.
  std::string rename = "-- Tamber Debug: Rename " + tree.Line()[2] + "ONE.ZIP";
  // The sequence is fixed: an upload is logged before it is moved, the totals follow the last
  // move, and the credit comes after the totals.
  EXPECT_THAT(NewLogLines(), ElementsAre("-- Tamber Debug: Past FindFirst",
                                         " - Tamberlo uploaded \"ONE.ZIP\" = 1K", rename,
                                         " - Totaling 1 files in 1 Kbytes - finished 10:15 am",
                                         "-- Tamber Debug: File credited upon upload"));
}

TEST_F(FileUploadsTest, ADebugFileInAnyCaseCounts) {
  WriteFileBytes(tree.root / "TAMBER.BUG", "");
  Run();
  EXPECT_THAT(NewLogLines(), ElementsAre("-- Tamber Debug: Past FindFirst"));
}

TEST_F(HeldCallerTest, FlagsRecordsAndLeavesTheCallerUncredited) {
  DebugOn();
  std::string users_before = ReadFileBytes(tree.UserFile());
  tree.AddUpload("ONE.ZIP", 100);
  tree.AddUpload("TWO.ZIP", 100);
  Run();
  // An ordinary upload has the flags 0x01; for a held caller the bit 0x02 is set as well.
  for (const FileListRecord& r : tree.ReadDatabase()) EXPECT_EQ(r.FileFlags, 0x03);
  EXPECT_EQ(ReadFileBytes(tree.UserFile()), users_before);
  std::vector<std::string> lines = NewLogLines();
  ASSERT_GE(lines.size(), 2u);
  // The totals are logged for a held caller too; what is withheld is the change to the user file,
  // compared byte for byte above.
  EXPECT_EQ(lines[lines.size() - 2], " - Totaling 2 files in 0 Kbytes - finished 10:15 am");
  EXPECT_EQ(lines.back(), "-- Tamber Debug: File not credited until validated");
}

TEST_F(FileUploadsTest, DateFieldsCarryTheYearsLastTwoDigits) {
  t.clock.date = {2026, 1, 9, 5};
  tree.AddUpload("NEW.ZIP", 10);
  Run();
  FileListRecord r = tree.ReadDatabase().at(0);
  EXPECT_EQ(r.UploadDate, "01/09/26");
  // 9 January 2026 is 12332 days after 5 April 1992, and the day number grows by the same amount,
  // from 2651 to 14983. Unlike the text date, it keeps counting across the change of century.
  EXPECT_EQ(r.UploadDay, 14983);
}

struct ClockCase {
  int hour;
  int minute;
  const char* finished;
};

class FileUploadsClockTest : public FileUploadsTest,
                             public testing::WithParamInterface<ClockCase> {};

TEST_P(FileUploadsClockTest, TotalsLineUsesTheTwelveHourClock) {
  // The 59 seconds show that the time is cut to the minute and not rounded up: 14:05:59 is still
  // 2:05 pm.
  t.clock.Set(GetParam().hour, GetParam().minute, 59);
  tree.AddUpload("NEW.ZIP", 10);
  Run();
  EXPECT_EQ(NewLogLines().back(),
            std::string(" - Totaling 1 files in 0 Kbytes - finished ") + GetParam().finished);
}

// Hour 0 and hour 12 are both shown as 12, with am and pm telling them apart. Minutes keep two
// digits, while the hour has no leading zero.
INSTANTIATE_TEST_SUITE_P(Table, FileUploadsClockTest,
                         testing::Values(ClockCase{0, 5, "12:05 am"}, ClockCase{12, 30, "12:30 pm"},
                                         ClockCase{14, 5, "2:05 pm"}, ClockCase{9, 30, "9:30 am"},
                                         ClockCase{23, 59, "11:59 pm"}),
                         [](const testing::TestParamInfo<ClockCase>& info) {
                           return "Hour" + std::to_string(info.param.hour) + "Minute" +
                                  std::to_string(info.param.minute);
                         });

TEST_F(FileUploadsTest, LargeUploadCountsInFullKilobytes) {
  tree.AddUpload("BIG.ISO", 40000000);
  tree.AddUpload("BIG2.ISO", 40000000);
  Run();
  std::vector<std::string> lines = NewLogLines();
  // Each file counts as 39063 kilobytes, half a kilobyte rounded up, so the total is 78126;
  // rounding the sum of the bytes would give 78125. The total is also above 65535, so a 16-bit
  // counter could not hold it.
  EXPECT_EQ(lines.back(), " - Totaling 2 files in 78126 Kbytes - finished 10:15 am");
  EXPECT_EQ(RoundReal6(tree.ReadUser(1).UploadKilobytes), 10 + 78126);
  for (const FileListRecord& r : tree.ReadDatabase()) EXPECT_EQ(r.SizeBlocks, 65535);
}

struct MissingCase {
  const char* name;
  const char* what;
  int error;
  CodeSite site;
};

class FileUploadsMissingTest : public FileUploadsTest,
                               public testing::WithParamInterface<MissingCase> {};

TEST_P(FileUploadsMissingTest, EndsWithTheErrorNumberAndItsSite) {
  tree.AddUpload("NEW.ZIP", 10);
  // Copied into a std::string so that the comparisons below look at the text; comparing the two
  // char pointers would compare addresses.
  std::string what = GetParam().what;
  if (what == "users") fs::remove(tree.UserFile());
  if (what == "database") fs::remove(tree.Database());
  if (what == "sysop log") fs::remove(tree.SysopLog());
  if (what == "callers log") fs::remove(tree.logs / "CALLERS.LOG");
  if (what == "upload directory") fs::remove_all(tree.upload);
  RuntimeError failure = RunFailing();
  EXPECT_EQ(failure.error, GetParam().error);
  EXPECT_TRUE(SameSite(failure.site, GetParam().site))
      << std::hex << failure.site.segment << ":" << failure.site.offset;
  // Whichever file is gone, the run must fail before it records an upload.
  EXPECT_THAT(tree.ReadDatabase(), IsEmpty());
}

// The numbers are DOS error codes: 2 for a file not found, 3 for a path not found. Just the
// missing upload directory gives 3, because the scan fails on the directory itself and not on a
// file in it.
INSTANTIATE_TEST_SUITE_P(
    Table, FileUploadsMissingTest,
    testing::Values(MissingCase{"UserFile", "users", 2, kSiteUserFileOpen},
                    MissingCase{"Database", "database", 2, kSiteDatabaseOpen},
                    MissingCase{"SysopLog", "sysop log", 2, kSiteSysopLogOpen},
                    MissingCase{"CallersLog", "callers log", 2, kSiteCallersLogOpen},
                    MissingCase{"UploadDirectory", "upload directory", 3, kSiteUploadScanFirst}),
    CaseName());

bool HasControlCharacter(std::string_view text) {
  // The cast matters where char is signed: a byte of 0x80 or above would be negative there and
  // would wrongly count as below 0x20.
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20) return true;
  return false;
}

TEST_F(FileUploadsTest, NamesDosCannotHoldAreFiledUnderTheirAliases) {
  // Four names, three reasons for an alias: too long and with blanks, a control character, and two
  // names that DOS cannot tell apart because they differ in case alone.
  tree.AddUpload("Long File Name.txt", 300);
  tree.AddUpload("bad\x01name.zip", 200);
  tree.AddUpload("a.zip", 100);
  tree.AddUpload("A.ZIP", 100);
  Run();
  std::vector<FileListRecord> records = tree.ReadDatabase();
  ASSERT_EQ(records.size(), 4u);
  std::vector<std::string> log = NewLogLines();
  ASSERT_EQ(log.size(), 8u);  // four filed, three of them aliased, the totals
  // Each alias is named once by the host name it was sent under, control characters as _.
  for (const char* line : {" - Tamberlo gave \"Long File Name.txt\" the DOS name LONGFI~1.TXT",
                           " - Tamberlo gave \"bad_name.zip\" the DOS name BAD_NA~1.ZIP"}) {
    EXPECT_EQ(std::count(log.begin(), log.end(), line), 1) << line;
  }
  for (const FileListRecord& r : records) {
    std::string name = r.FileName.str();
    EXPECT_FALSE(HasControlCharacter(name)) << name;
    // The record names a file that is in the area.
    EXPECT_TRUE(DosFileExists(t.dos, tree.Line()[2] + name)) << name;
    // The size is worked out again from the record's blocks: 300 bytes are 2 blocks, and (256 +
    // 512) / 1024 gives 0K. For these sizes that agrees with the figure the run logs from the byte
    // count.
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         " - Tamberlo uploaded \"" + name +
                             "\" = " + std::to_string((r.SizeBlocks * 128 + 512) / 1024) + "K"),
              1)
        << name;
  }
  for (const std::string& line : log) EXPECT_FALSE(HasControlCharacter(line)) << line;
  EXPECT_TRUE(fs::is_empty(tree.upload));
  // Four filed uploads and the area's database, which lies in the same directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(tree.files), fs::directory_iterator()), 5);
  std::vector<std::string> aliases;
  // Aliases are found by their tilde and counted, because which of a.zip and A.ZIP keeps the plain
  // name is not fixed by this test.
  for (const FileListRecord& r : records)
    if (r.FileName.view().find('~') != std::string_view::npos) aliases.push_back(r.FileName.str());
  EXPECT_EQ(aliases.size(), 3u);  // the long name, the control character, the second A.ZIP
}

TEST_F(FileUploadsTest, AMoveToAnotherFileSystemFailsAfterTheRecordIsWritten) {
  std::error_code error;
  fs::path other = fs::path("/dev/shm") / tree.root.filename();
  struct stat here {
  }, there{};
  // A rename fails this way just between two file systems, so the device numbers of both
  // directories must differ. Where the host has no such second file system, the test is skipped
  // after clearing up.
  if (!fs::create_directory(other, error) || stat(tree.root.c_str(), &here) != 0 ||
      stat(other.c_str(), &there) != 0 || here.st_dev == there.st_dev) {
    fs::remove_all(other, error);
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  // The new area needs a database of its own; without one the run would already end at opening it,
  // with error 2.
  WriteFileBytes(other / BoardTree::kDatabaseName, "");
  tree.AddUpload("NEW.ZIP", 10);
  DoorParameters parameters = tree.Parameters();
  parameters.area_dir = other.string() + "/";
  try {
    FileUploads(t.door, t.line_wait, t.archives, parameters);
    ADD_FAILURE() << "the run did not fail";
  } catch (const RuntimeError& failure) {
    // DOS error 17 means that source and destination are not on the same device.
    EXPECT_EQ(failure.error, 17);
    EXPECT_TRUE(SameSite(failure.site, kSiteUploadMove));
  }
  // Recorded and logged, and the upload is still where the caller left it.
  EXPECT_EQ(ReadFileBytes(other / BoardTree::kDatabaseName).size(),
            static_cast<size_t>(kFileListRecordSize));
  // The record and the log line are written before the move, so both exist when it fails. The
  // totals line is absent because the run ended there.
  EXPECT_THAT(NewLogLines(), ElementsAre(" - Tamberlo uploaded \"NEW.ZIP\" = 0K"));
  EXPECT_TRUE(fs::exists(tree.upload / "NEW.ZIP"));
  // This directory lies outside the board tree, so the test removes it itself.
  fs::remove_all(other, error);
}

struct CallersLogCase {
  const char* name;
  const char* log;
  const char* said = "CALLERS.LOG names no caller";
};

class NoCallerNumberTest : public FileUploadsTest,
                           public testing::WithParamInterface<CallersLogCase> {};

TEST_P(NoCallerNumberTest, SaysSoAndLeavesEverythingAsItWas) {
  tree.AddUpload("NEW.ZIP", 10);
  tree.WriteCallersLog(GetParam().log);
  // The snapshot is taken after the upload and the log are in place, so the comparison below
  // covers the whole tree as the run found it.
  auto before = tree.Snapshot();
  try {
    FileUploads(t.door, t.line_wait, t.archives, tree.Parameters());
    ADD_FAILURE() << "the run went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, ExitCode::kNoCallerNumber);
  } catch (const RuntimeError& failure) {
    ADD_FAILURE() << RuntimeErrorReport(failure);
  }
  EXPECT_EQ(tree.Snapshot(), before);
  EXPECT_THAT(t.terminal.written, testing::HasSubstr(GetParam().said));
  // The first line break must be the last character written, so the caller sees one complete line
  // and nothing after it.
  EXPECT_EQ(t.terminal.written.find('\n'), t.terminal.written.size() - 1);  // one line
}

// The last line of the log decides, and there is no falling back: in the first two cases an
// earlier line names #1 and is still not used. A word with # does not count when it is the first
// on its line. Numbers that can be read but lie beyond the user file get a message of their own
// that repeats the number.
INSTANTIATE_TEST_SUITE_P(
    Table, NoCallerNumberTest,
    testing::Values(
        CallersLogCase{"LastLineWithoutAHashWord",
                       "04-05-92 10:02 JOHN #1 2400\r\n"
                       "04-05-92 10:09 JOHN SMITH 2400\r\n"},
        CallersLogCase{"EmptyLastLine", "04-05-92 10:02 JOHN #1 2400\r\n\r\n"},
        CallersLogCase{"EmptyLog", ""}, CallersLogCase{"HashInTheFirstWord", "#1 A B C\r\n"},
        CallersLogCase{"NegativeNumber", "04-05-92 10:09 JOHN SMITH #-1 2400\r\n"},
        CallersLogCase{"NumberTooLargeForARecord", "04-05-92 10:09 JOHN SMITH #40000 2400\r\n"},
        // USER.LST holds records 0 and 1.
        CallersLogCase{"NumberPastTheUserFile", "04-05-92 10:09 JOHN SMITH #2 2400\r\n",
                       "names caller #2, past the end of USER.LST"},
        CallersLogCase{"FourDigitNumberPastTheUserFile", "04-05-92 10:09 JOHN SMITH #1001 2400\r\n",
                       "names caller #1001, past the end of USER.LST"}),
    CaseName());

// A caller of a four-digit number is credited and named as that caller, not as the
// caller of its first three digits.
TEST(FileUploadsCallerNumber, AFourDigitNumberNamesThatCaller) {
  std::vector<TestUser> users;
  // 1002 users make 1001 the last valid index, and index 100, the number cut to three digits,
  // exists as well. A wrong reading would therefore credit a real record instead of failing.
  for (int i = 0; i < 1002; ++i) users.push_back({"CALLER " + std::to_string(i), false, 1, 1});
  BoardTree tree(users, 1001);
  RealFileSystem files;
  DoorFixture t{files};
  ASSERT_EQ(t.dos.ChangeDir(tree.root.string()), kDosOk);
  tree.AddUpload("A.TXT", 600);
  t.AnswerEveryPrompt();
  FileUploads(t.door, t.line_wait, t.archives, tree.Parameters());
  ASSERT_EQ(tree.ReadDatabase().size(), 1u);
  EXPECT_EQ(tree.ReadDatabase()[0].Uploader, "Caller 1001");
  EXPECT_EQ(tree.ReadUser(1001).UploadCount, 2);
  // Both callers start with a count of 1, so 2 for caller 1001 and an unchanged 1 for caller 100
  // show where the credit went.
  EXPECT_EQ(tree.ReadUser(100).UploadCount, 1);
}

}  // namespace
