// The whole job, end to end: the built program on a board with a few callers, an area
// that already holds files, a transfer log with the caller's descriptions and uploads
// among which a duplicate and a lower-case name; the caller's line a pty the test plays,
// the clock libfaketime's. Every file the run touches is checked, byte for byte where the
// format is binary, and so is every byte the caller receives.
#include "tests/support/e2e_run.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "records/file_list_record.h"
#include "tests/support/board_tree.h"
#include "tests/support/sample_record.h"
#include "upload/program_entry.h"

namespace fs = std::filesystem;

namespace {

using e2e::kStartUp;

const std::string kNow = "@2026-12-22 14:05:00";
constexpr int16_t kToday = 15330;  // 22 December 2026, in days since 1 January 1985

FileListRecord Described(std::string_view name, std::string_view description,
                         std::string_view uploader, std::string_view date, int16_t day) {
  return SampleRecord({.name = name,
                       .description = description,
                       .uploader = uploader,
                       .date = date,
                       .day = day,
                       .blocks = 20,
                       .tally = 3});
}

// A transfer-log entry: time, direction, the path with the closing character the log
// puts after it, the description, and the unused columns to 236.
std::string Bytes(size_t size, char seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 % 61);
  return bytes;
}

// What the caller sees for one prompt answered with typed (an Enter ends it): the echo
// of each character, then the line editor's line end and the pass's own.
std::string Prompt(const std::string& name) {
  return "Enter the description for " + name + "\r\n=>";
}
std::string Answered(const std::string& typed) { return typed + "\r\n\r\n"; }

class WholeRunEndToEnd : public testing::Test {
 protected:
  WholeRunEndToEnd()
      : tree(
            {{"SYSOP", false, 100, 20}, {"JOHN SMITH", false, 10, 4}, {"MARY JONES", true, 5, 1}}) {
  }

  void SetUp() override {
    if (!fs::exists(e2e::kFakeTime)) GTEST_SKIP() << "libfaketime is not installed";
    // The area: a file of another caller, and one of this caller's from a run whose
    // prompt went unanswered.
    earlier = {Described("OLD.ZIP", "Another caller's file", "Mary Jones", "11/30/26", 15308),
               Described("EARLIER.ZIP", "?", "John Smith", "12/01/26", 15309),
               Described("QUERY.ZIP", "?", "Mary Jones", "12/02/26", 15310)};
    std::string database;
    for (const FileListRecord& r : earlier) database += FileListRecordBytes(r);
    WriteFileBytes(tree.Database(), database);
    WriteFileBytes(tree.files / "OLD.ZIP", Bytes(2560, 'o'));
    WriteFileBytes(tree.files / "EARLIER.ZIP", Bytes(2560, 'e'));
    // The caller sent four files, described two of them during the transfer and was
    // sent one.
    WriteFileBytes(tree.upload / "GAME.ZIP", Bytes(40000, 'g'));
    WriteFileBytes(tree.upload / "NOTES.TXT", Bytes(700, 'n'));
    WriteFileBytes(tree.upload / "OLD.ZIP", Bytes(1500, 'd'));  // already in the area
    WriteFileBytes(tree.upload / "readme.txt", Bytes(100, 'r'));
    WriteFileBytes(tree.root / "b" / "beta.log",
                   TransferLogLine('R', "C:\\UPLOAD\\GAME.ZIP", "A maze game") + "\r\n" +
                       TransferLogLine('S', "C:\\FILES\\SENT.ZIP", "Sent to the caller") + "\r\n" +
                       TransferLogLine('R', "c:\\upload\\readme.txt", "Read this first") + "\r\n" +
                       TransferLogLine('R', "C:\\UPLOAD\\OLD.ZIP", "An old file again") + "\r\n");
    users_before = ReadFileBytes(tree.UserFile());
    read_only_before = ReadOnlyFiles();
  }
  // The transfer log and the caller log: only read.
  std::string ReadOnlyFiles() const {
    return ReadFileBytes(tree.root / "b" / "beta.log") + ReadFileBytes(tree.logs / "CALLERS.LOG");
  }

  e2e::RunSpec Call() const {
    e2e::RunSpec spec;
    spec.args = e2e::Parameters(tree.Line());
    spec.cwd = tree.root;
    spec.faketime = kNow;
    return spec;
  }
  // Waits for the next prompt's "=>", then types the answer and Enter.
  static void Answer(e2e::DoorProcess& door, const std::string& typed) {
    door.Await("=>");
    door.Type(typed + "\r");
  }

  // A record as the filing run appends it on 22 December 2026.
  static FileListRecord Filed(std::string_view name, std::string_view description,
                              uint16_t blocks) {
    FileListRecord r;
    r.FileName = name;
    r.Description = description;
    r.SizeBlocks = blocks;
    r.Uploader = "John Smith";
    r.UploadDate = "12/22/26";
    r.UploadDay = kToday;
    r.FileFlags = kFileFlagBase;
    return r;
  }

  BoardTree tree;
  std::vector<FileListRecord> earlier;
  std::string users_before;
  std::string read_only_before;
};

const std::string kAnnounced =
    "GAME.ZIP found.\r\nREADME.TXT found.\r\nOLD.ZIP found.\r\n"
    "Matching upload with log...\r\nMatching upload with log...\r\n"
    "Matching upload with log...\r\nMatching upload with log...\r\n";

TEST_F(WholeRunEndToEnd, FilesDescribesCreditsAndLogsEverything) {
  e2e::DoorProcess door(Call());
  Answer(door, "Earlier, now described");
  Answer(door, "");  // Enter alone: asked again
  Answer(door, "My notes");
  const e2e::RunResult& run = door.Wait();
  ASSERT_EQ(run.exit_code, 0) << run.out;

  // The caller: each received entry of the log, a match per upload, then the prompts in
  // database order, the earlier run's record first.
  const std::string dialogue = kAnnounced + Prompt("EARLIER.ZIP") +
                               Answered("Earlier, now described") + Prompt("NOTES.TXT") +
                               Answered("") + Prompt("NOTES.TXT") + Answered("My notes");
  EXPECT_EQ(run.line, dialogue);
  // The local screen: start-up, the log's notice, everything the caller saw, the banner.
  EXPECT_EQ(run.out, kStartUp + "Reading Beta.log...\r\n" + dialogue + std::string(kClosingBanner));
  EXPECT_EQ(run.err, "");

  // The database: the earlier records as they were but for the answered description,
  // then one record per new file in the order of the scan.
  FileListRecord answered = earlier[1];
  answered.Description.Assign("Earlier, now described");
  std::string database = FileListRecordBytes(earlier[0]) + FileListRecordBytes(answered) +
                         FileListRecordBytes(earlier[2]) +
                         FileListRecordBytes(Filed("GAME.ZIP", "A maze game", 313)) +
                         FileListRecordBytes(Filed("NOTES.TXT", "My notes", 5)) +
                         FileListRecordBytes(Filed("README.TXT", "Read this first", 1));
  EXPECT_EQ(ReadFileBytes(tree.Database()), database);

  // The caller is credited with 39 + 1 + 0 kilobytes and three files; no other byte of
  // the user file changes.
  std::string users = users_before;
  users.replace(kUserRecordSize, kUserRecordSize, UserRecordBytes({"JOHN SMITH", false, 50, 7}));
  EXPECT_EQ(ReadFileBytes(tree.UserFile()), users);

  EXPECT_EQ(ReadFileBytes(tree.SysopLog()),
            "Board started\r\n"
            " - Tamberlo uploaded \"GAME.ZIP\" = 39K\r\n"
            " - Tamberlo uploaded \"NOTES.TXT\" = 1K\r\n"
            " - Tamberlo uploaded a duplicate OLD.ZIP\r\n"
            " - Tamberlo uploaded \"README.TXT\" = 0K\r\n"
            " - Totaling 3 files in 40 Kbytes - finished 2:05 pm\r\n");

  // The duplicate is gone, the others moved (the lower-case name keeps its spelling),
  // the area's own files untouched; the log and the caller log are only read.
  EXPECT_EQ(ReadOnlyFiles(), read_only_before);
  EXPECT_TRUE(fs::is_empty(tree.upload));
  std::map<std::string, std::string> area;
  for (const auto& entry : fs::directory_iterator(tree.files))
    area[entry.path().filename().string()] = ReadFileBytes(entry.path());
  area.erase("FILES.DAT");
  EXPECT_EQ(area, (std::map<std::string, std::string>{{"EARLIER.ZIP", Bytes(2560, 'e')},
                                                      {"GAME.ZIP", Bytes(40000, 'g')},
                                                      {"NOTES.TXT", Bytes(700, 'n')},
                                                      {"OLD.ZIP", Bytes(2560, 'o')},
                                                      {"readme.txt", Bytes(100, 'r')}}));
}

TEST_F(WholeRunEndToEnd, CarrierLostAtTheSecondPromptKeepsTheFirstAnswer) {
  e2e::DoorProcess door(Call());
  Answer(door, "Earlier, now described");
  door.Await("=>");
  door.Hangup();
  const e2e::RunResult& run = door.Wait();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.line, kAnnounced + Prompt("EARLIER.ZIP") + Answered("Earlier, now described") +
                          Prompt("NOTES.TXT"));
  // No closing banner after a watchdog's end.
  EXPECT_EQ(run.out, kStartUp + "Reading Beta.log...\r\n" + run.line);

  FileListRecord answered = earlier[1];
  answered.Description.Assign("Earlier, now described");
  std::string database = ReadFileBytes(tree.Database());
  ASSERT_EQ(database.size(), 6u * kFileListRecordSize);
  EXPECT_EQ(database.substr(kFileListRecordSize, kFileListRecordSize),
            FileListRecordBytes(answered));
  EXPECT_EQ(database.substr(4 * kFileListRecordSize, kFileListRecordSize),
            FileListRecordBytes(Filed("NOTES.TXT", "?", 5)));
  // Filing and credit were done before the pass.
  EXPECT_EQ(tree.SysopLogLines().back(), " - Totaling 3 files in 40 Kbytes - finished 2:05 pm");
  EXPECT_NE(ReadFileBytes(tree.UserFile()), users_before);
  EXPECT_TRUE(fs::is_empty(tree.upload));
}

TEST_F(WholeRunEndToEnd, ACallerWhoStopsTypingIsLetGoAfterThreeMinutes) {
  e2e::RunSpec spec = Call();
  // The clock stands until the second prompt is out, then moves on a minute at a time,
  // each seen by the run before the next: the time limit (the minutes left after the
  // first tick) is not reached first. It stands a hundredth before a five-second mark, so
  // the waiting node wakes at once to look at it.
  spec.faketime = "2026-12-22 14:05:04.99";
  spec.faketime_file = tree.root / "clock";
  spec.env["DONT_FAKE_MONOTONIC"] = "1";  // waits on the line keep real time
  e2e::DoorProcess door(spec);
  Answer(door, "Earlier, now described");
  ASSERT_TRUE(door.Await("=>")) << "no second prompt";
  ASSERT_TRUE(door.AwaitClockReadings()) << "the run ended before its key wait";
  for (const char* minute : {"14:06", "14:07", "14:08"}) {
    if (!door.StepClock(e2e::Cat("2026-12-22 ", minute, ":04.99"))) break;
  }
  const e2e::RunResult& run = door.Wait();
  EXPECT_EQ(run.exit_code, 3);
  // A bell with a minute of silence left; the notice of the caller's last minute, on a
  // line of its own; three bells as the session ends.
  EXPECT_EQ(run.line, kAnnounced + Prompt("EARLIER.ZIP") + Answered("Earlier, now described") +
                          Prompt("NOTES.TXT") + "\a\r\nOne minute left\r\n\a\a\a");
  std::string database = ReadFileBytes(tree.Database());
  ASSERT_EQ(database.size(), 6u * kFileListRecordSize);
  FileListRecord answered = earlier[1];
  answered.Description.Assign("Earlier, now described");
  EXPECT_EQ(database.substr(kFileListRecordSize, kFileListRecordSize),
            FileListRecordBytes(answered));
}

TEST_F(WholeRunEndToEnd, AMissingTransferLogEndsWithItsRuntimeError) {
  fs::remove(tree.root / "b" / "beta.log");
  const e2e::RunResult run = e2e::Run(Call());
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.line, "");
  EXPECT_EQ(run.out, kStartUp + "Runtime error 002 at 0002:0010.\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(tree.upload), fs::directory_iterator()), 4)
      << "nothing was filed";
}

}  // namespace
