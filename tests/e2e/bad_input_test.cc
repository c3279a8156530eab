// Bad input from the board's files and the caller's line, end to end: each case either
// files as usual or ends with a clear report and its exit code; none hangs or crashes,
// and nothing that was filed is lost.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "records/file_list_record.h"
#include "records/user_record.h"
#include "tests/support/case_name.h"
#include "tests/support/e2e_run.h"

namespace {

// Makes size pseudo-random bytes, leaving out those in without. The generator's sequence is fixed
// by the C++ standard, so a seed gives the same bytes on every run and a failing case can be
// repeated. A left-out byte is drawn again, not replaced, so the length is still exact; without
// must not hold all 256 values, or the loop would not end.
std::string Garbage(size_t size, uint32_t seed, const std::string& without = "") {
  std::mt19937 random(seed);
  std::string bytes;
  while (bytes.size() < size) {
    char c = static_cast<char>(random() & 0xFF);
    if (without.find(c) == std::string::npos) bytes.push_back(c);
  }
  return bytes;
}

// One row of the table: how the board is spoiled, and how the run must end. The report and the
// extra check are optional; filed decides which state of the uploads and the database is expected.
struct BadInputCase {
  std::string name;
  std::function<void(BoardTree&)> spoil;  // made after the uploads FOO.ZIP and BAR.ARC
  int exit_code;
  std::string report;  // text the local screen must show; empty for a normal end
  bool filed;          // the uploads went into the area
  // More to check on the board afterwards.
  std::function<void(const BoardTree&)> check = [](const BoardTree&) {};
};

// googletest prints a parameter through this, so a failure shows the case's name and not the raw
// bytes of the struct.
void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

class BadInput : public testing::TestWithParam<BadInputCase> {};

TEST_P(BadInput, EndsCleanlyAndLosesNothing) {
  const BadInputCase& c = GetParam();
  // The caller is user 1, counted from 0: MARY-ANN O'BRIEN, whose record starts at
  // kUserRecordSize. The cases that cut or change USER.LST depend on this.
  BoardTree board({{"JOHN SMITH"}, {"MARY-ANN O'BRIEN"}}, 1);
  WriteFileBytes(board.upload / "FOO.ZIP", std::string(600, 'f'));
  WriteFileBytes(board.upload / "BAR.ARC", Garbage(3000, 1));
  c.spoil(board);
  // Taken after the spoiling, so the damaged files are the state that nothing may be lost from.
  e2e::Snapshot before = e2e::Take(board);

  e2e::RunResult run = e2e::Run(e2e::BoardRun(board));

  // Checked first and fatal, since the exit code and the files of a run that had to be stopped say
  // nothing.
  ASSERT_FALSE(run.hung) << "no end within the time limit; the screen showed:\n" << run.out;
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, c.exit_code) << run.out;
  if (!c.report.empty()) {
    EXPECT_NE(run.out.find(c.report), std::string::npos) << run.out;
  }
  e2e::ExpectNothingLost(board, before);
  std::vector<std::string> left = e2e::FilesIn(board.upload);
  c.check(board);
  if (c.filed) {
    EXPECT_TRUE(left.empty());
  } else {
    // A run that ends with an error must do so before it files: the same uploads are still waiting
    // and the database is the same byte for byte.
    EXPECT_EQ(left, before.uploads);
    EXPECT_EQ(ReadFileBytes(board.Database()), before.database);
  }
}

// A record as the board or an earlier run left it.
std::string RecordBytes(const std::string& name, const std::string& description,
                        const std::string& uploader) {
  FileListRecord r;
  r.FileName = std::string_view(name);
  r.Description = std::string_view(description);
  r.SizeBlocks = 1;
  r.Uploader = std::string_view(uploader);
  r.UploadDate = "01/02/92";
  r.FileFlags = kFileFlagBase;
  return FileListRecordBytes(r);
}

// A caller log whose bytes hold no "#", so no line of it names a caller.
std::string NoCallerGarbage() { return Garbage(4000, 2, "#"); }

INSTANTIATE_TEST_SUITE_P(
    Table, BadInput,
    testing::Values(
        BadInputCase{"UserFileShorterThanTheCallersRecord",
                     [](BoardTree& b) {
                       WriteFileBytes(b.UserFile(), UserRecordBytes({"JOHN SMITH", false, 1, 1}));
                     },
                     8, "names caller #1, past the end of USER.LST", false},
        BadInputCase{"UserFileEndsInsideTheCallersRecord",
                     [](BoardTree& b) {
                       std::string users = ReadFileBytes(b.UserFile());
                       WriteFileBytes(b.UserFile(), users.substr(0, kUserRecordSize + 300));
                     },
                     8, "names caller #1, past the end of USER.LST", false},
        BadInputCase{"UserFileWithBytesPastItsLastRecord",
                     [](BoardTree& b) {
                       WriteFileBytes(b.UserFile(), ReadFileBytes(b.UserFile()) + Garbage(100, 3));
                     },
                     0, "", true},
        BadInputCase{"UserNameLengthByteBeyondTheNameField",
                     [](BoardTree& b) {
                       std::string users = ReadFileBytes(b.UserFile());
                       users[kUserRecordSize] = static_cast<char>(255);
                       WriteFileBytes(b.UserFile(), users);
                     },
                     0, "", true},
        BadInputCase{"CallerNumberPastTheUserFile",
                     [](BoardTree& b) {
                       WriteFileBytes((b.logs / "CALLERS.LOG"),
                                      "04-05-92 10:14 MARY-ANN O'BRIEN #999\r\n");
                     },
                     8, "names caller #999, past the end of USER.LST", false},
        // Every digit counts: #1001 is not caller 100 (nor 1), and past the user file.
        BadInputCase{"FourDigitCallerNumberPastTheUserFile",
                     [](BoardTree& b) {
                       WriteFileBytes((b.logs / "CALLERS.LOG"),
                                      "04-05-92 10:14 MARY-ANN O'BRIEN #1001 2400\r\n");
                     },
                     8, "names caller #1001, past the end of USER.LST", false},
        BadInputCase{"NegativeCallerNumber",
                     [](BoardTree& b) {
                       WriteFileBytes((b.logs / "CALLERS.LOG"),
                                      "04-05-92 10:14 2400 Node1 #-5\r\n");
                     },
                     8, "names no caller", false},
        BadInputCase{"DatabaseNotAWholeNumberOfRecords",
                     [](BoardTree& b) {
                       WriteFileBytes(
                           b.Database(),
                           RecordBytes("OLD.ZIP", "An old file", "Someone") + Garbage(50, 4));
                     },
                     0, "", true},
        BadInputCase{"DatabaseOfGarbageRecords",
                     [](BoardTree& b) {
                       WriteFileBytes(b.Database(), Garbage(kFileListRecordSize * 20, 5));
                     },
                     0, "", true},
        BadInputCase{"DatabaseRecordsWithOversizedLengthBytes",
                     [](BoardTree& b) {
                       std::string record = RecordBytes("OLD.ZIP", "?", "Mary-ann O'brien");
                       // FileName and UploadDate: the description pass still asks for it.
                       for (int at : {0, 134}) record[at] = static_cast<char>(200);
                       WriteFileBytes(b.Database(), record + record);
                     },
                     0, "", true},
        BadInputCase{
            "TransferLogOfBinaryGarbage",
            [](BoardTree& b) { WriteFileBytes((b.root / "b" / "beta.log"), Garbage(20000, 6)); }, 0,
            "", true},
        BadInputCase{"TransferLogGarbageThatNamesAnUpload",
                     [](BoardTree& b) {
                       std::string entry = Garbage(8, 7, "\r\n\x1a") + "R" + "C:\\UPLOAD\\FOO.ZIPx";
                       entry +=
                           std::string(88 - entry.size() + 1, ' ') + Garbage(80, 8, "\r\n\x1a");
                       WriteFileBytes((b.root / "b" / "beta.log"),
                                      Garbage(500, 9, "\x1a") + "\r\n" + entry + "\r\n");
                     },
                     0, "", true,
                     [](const BoardTree& b) {
                       // Described from the log, so the caller was not asked for it.
                       std::string database = ReadFileBytes(b.Database());
                       int described = 0;
                       for (size_t at = 0; at + kFileListRecordSize <= database.size();
                            at += kFileListRecordSize) {
                         FileListRecord r = e2e::RecordAt(database, at / kFileListRecordSize);
                         if (r.FileName.view() != "FOO.ZIP") continue;
                         EXPECT_NE(r.Description.view(), "?");
                         EXPECT_NE(r.Description.str(), e2e::AnswerFor("FOO.ZIP"));
                         ++described;
                       }
                       EXPECT_EQ(described, 1);
                     }},
        BadInputCase{
            "CallerLogOfBinaryGarbage",
            [](BoardTree& b) { WriteFileBytes((b.logs / "CALLERS.LOG"), NoCallerGarbage()); }, 8,
            "names no caller", false},
        BadInputCase{"CallerLogGarbageBeforeTheCallersLine",
                     [](BoardTree& b) {
                       WriteFileBytes((b.logs / "CALLERS.LOG"),
                                      Garbage(4000, 10, "\x1a") + "\r\n" +
                                          "04-05-92 10:14 MARY-ANN O'BRIEN #1\r\n");
                     },
                     0, "", true},
        BadInputCase{"EmptyCallerLog",
                     [](BoardTree& b) { WriteFileBytes((b.logs / "CALLERS.LOG"), ""); }, 8,
                     "names no caller", false},
        BadInputCase{"SystemLogOfGarbageWithAnEndMark",
                     [](BoardTree& b) { WriteFileBytes(b.SysopLog(), Garbage(1000, 11) + "\x1a"); },
                     0, "", true}),
    CaseName());

// A caller's line that sends nothing but one byte, as fast as it can, from the start: the
// run files everything and ends when the caller's time is up (the bytes count as keys,
// though the line editor takes none of them) or when the keys stop coming (telnet
// commands are no keys). Once the first prompt is out the test moves the clock on a
// minute at a time, each minute seen by the run before the next.
struct BadLineCase {
  std::string name;
  e2e::LineKind line;
  // The bytes to send over and over. A chunk of 4096 only makes the flood dense; the telnet case
  // needs its 8 bytes kept in order.
  std::string flood;
  // 2 when the flood counts as keys until the caller's time is up, 3 when no keys arrive.
  int exit_code;
};

void PrintTo(const BadLineCase& c, std::ostream* os) { *os << c.name; }

class BadLine : public testing::TestWithParam<BadLineCase> {};

TEST_P(BadLine, FilesEverythingAndEnds) {
  const BadLineCase& c = GetParam();
  BoardTree board;
  for (const char* name : {"ONE.ZIP", "TWO.ZIP", "THREE.ZIP"})
    WriteFileBytes(board.upload / name, Garbage(900, 12));
  e2e::Snapshot before = e2e::Take(board);
  e2e::RunSpec spec = e2e::BoardRun(board);
  spec.describe = nullptr;
  spec.line = c.line;
  spec.flood = c.flood;
  spec.faketime = "1992-04-05 10:15:00";
  spec.faketime_file = board.root / "clock";
  // Only the wall clock is set: waits on the line keep real time.
  spec.env["DONT_FAKE_MONOTONIC"] = "1";

  e2e::DoorProcess door(spec);
  ASSERT_TRUE(door.Await("=>")) << "no prompt; the screen showed:\n" << door.Wait().out;
  ASSERT_TRUE(door.AwaitClockReadings()) << "the run ended before its key wait";
  // At most the five minutes of the time limit pass.
  for (int minute = 16; minute <= 20; ++minute) {
    if (!door.StepClock(e2e::Cat("1992-04-05 10:", std::to_string(minute), ":00"))) break;
  }
  const e2e::RunResult& run = door.Wait();

  ASSERT_FALSE(run.hung) << "no end within the time limit; the screen showed:\n" << run.out;
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, c.exit_code) << run.out;
  e2e::ExpectNothingLost(board, before);
  EXPECT_TRUE(e2e::FilesIn(board.upload).empty());
  EXPECT_EQ(ReadFileBytes(board.Database()).size(), 3u * kFileListRecordSize);
}

// On a telnet line a pair of 255s stands for one data byte of 255, so that flood still counts as
// keys and ends with 2. The option requests are complete commands with no data between them, so
// they end with 3. The NUL strings are given a count because a literal would stop at its first
// NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, BadLine,
    testing::Values(BadLineCase{"NulsOnAPty", e2e::LineKind::kPty, std::string(4096, '\0'), 2},
                    BadLineCase{"255sOnAPty", e2e::LineKind::kPty, std::string(4096, '\xff'), 2},
                    BadLineCase{"NulsOnASocket", e2e::LineKind::kFd, std::string(4096, '\0'), 2},
                    BadLineCase{"255sOnATelnetSocket", e2e::LineKind::kTelnet,
                                std::string(4096, '\xff'), 2},
                    BadLineCase{"OptionRequestsOnATelnetSocket", e2e::LineKind::kTelnet,
                                std::string("\xff\xfb\x01\xff\xfa\x18\xff\xf0", 8), 3}),
    CaseName());

}  // namespace
