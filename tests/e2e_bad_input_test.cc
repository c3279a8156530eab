// Bad input from the board's files and the caller's line, end to end: each case either
// files as usual or ends with a clear report and its exit code; none hangs or crashes,
// and nothing that was filed is lost.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "tests/e2e_run.h"

namespace {

using e2e::Board;

// Makes exactly size bytes that are the same on every run, because the seed fixes the sequence of
// mt19937. A byte listed in without is dropped and another one drawn, so the result does not get
// shorter; an empty list drops none.
std::string Garbage(size_t size, uint32_t seed, const std::string& without = "") {
  std::mt19937 random(seed);
  std::string bytes;
  while (bytes.size() < size) {
    char c = static_cast<char>(random() & 0xFF);
    if (without.find(c) == std::string::npos) bytes.push_back(c);
  }
  return bytes;
}

// One row of the table. A row that leaves out check gets the default, which accepts any board, so
// only a case with something special to verify has to give one.
struct BadInputCase {
  std::string name;
  std::function<void(Board&)> spoil;  // made after the uploads FOO.ZIP and BAR.ARC
  int exit_code;
  std::string report;  // text the local screen must show; empty for a normal end
  bool filed;          // the uploads went into the area
  // More to check on the board afterwards.
  std::function<void(const Board&)> check = [](const Board&) {};
};

// Makes GoogleTest name the case in its messages in place of printing the bytes of the struct.
void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

class BadInput : public testing::TestWithParam<BadInputCase> {};

TEST_P(BadInput, EndsCleanlyAndLosesNothing) {
  const BadInputCase& c = GetParam();
  // The caller is number 1, counted from 0, so the program needs the second user record, the one
  // of MARY-ANN O'BRIEN. The cases that damage the user file aim at that record.
  Board board({"JOHN SMITH", "MARY-ANN O'BRIEN"}, 1);
  board.Upload("FOO.ZIP", std::string(600, 'f'));
  board.Upload("BAR.ARC", Garbage(3000, 1));
  // The damage is done before the snapshot, so the comparisons below start from the damaged board
  // and do not take the damage itself for a loss.
  c.spoil(board);
  e2e::Snapshot before = e2e::Take(board);

  e2e::RunResult run = e2e::Run(e2e::BoardRun(board));

  // Stops the test here, since a run that was killed at the limit has no exit code or final state
  // worth checking.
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
    // A run that ended early must have left the uploads in place and the database the same byte
    // for byte, with no record for a file that was not moved.
    EXPECT_EQ(left, before.uploads);
    EXPECT_EQ(e2e::ReadFile(board.database()), before.database);
  }
}

// A caller log whose bytes hold no "#", so no line of it names a caller.
std::string NoCallerGarbage() { return Garbage(4000, 2, "#"); }

// In the rows that end with a runtime error the exit code is the number in the report, 100. The
// rows with code 8 are those whose log names no caller, and the rows with code 0 expect both
// uploads in the area.
INSTANTIATE_TEST_SUITE_P(
    Table, BadInput,
    testing::Values(
        BadInputCase{"UserFileShorterThanTheCallersRecord",
                     [](Board& b) {
                       // Leaves record 0 alone in the file, so reading record 1 starts right at
                       // its end.
                       e2e::WriteFile(b.user_file(), e2e::UserRecordBytes("JOHN SMITH", 1, 1));
                     },
                     100, "Runtime error 100 at 0001:0030.\r\n", false},
        BadInputCase{"UserFileEndsInsideTheCallersRecord",
                     [](Board& b) {
                       std::string users = e2e::ReadFile(b.user_file());
                       // A user record is 585 bytes long: record 0 stays whole and record 1 keeps
                       // its first 300 bytes, so the read begins inside the file but cannot be
                       // completed.
                       e2e::WriteFile(b.user_file(), users.substr(0, 585 + 300));
                     },
                     100, "Runtime error 100 at 0001:0030.\r\n", false},
        BadInputCase{"UserFileWithBytesPastItsLastRecord",
                     [](Board& b) {
                       // The two whole records stay as they were and 100 bytes follow them. The
                       // caller's record can still be read in full, so filing goes on as usual.
                       e2e::WriteFile(b.user_file(),
                                      e2e::ReadFile(b.user_file()) + Garbage(100, 3));
                     },
                     0, "", true},
        BadInputCase{"UserNameLengthByteBeyondTheNameField",
                     [](Board& b) {
                       std::string users = e2e::ReadFile(b.user_file());
                       // Offset 585 is the first byte of record 1, the length byte of the user's
                       // name. 255 claims more characters than the field holds, and the run must
                       // still file everything.
                       users[585] = static_cast<char>(255);
                       e2e::WriteFile(b.user_file(), users);
                     },
                     0, "", true},
        BadInputCase{"CallerNumberPastTheUserFile",
                     [](Board& b) { e2e::WriteFile(b.callers_log(), Board::CallersLine(999)); },
                     100, "Runtime error 100 at 0001:0030.\r\n", false},
        BadInputCase{
            "NegativeCallerNumber",
            [](Board& b) { e2e::WriteFile(b.callers_log(), "04-05-92 10:14 2400 Node1 #-5\r\n"); },
            100, "Runtime error 100 at 0001:0028.\r\n", false},
        BadInputCase{"DatabaseNotAWholeNumberOfRecords",
                     [](Board& b) {
                       // One record of 147 bytes and 50 more make 197. ExpectNothingLost wants
                       // record 0 kept and a changed database to be a multiple of 147, so the 50
                       // bytes may not remain as a loose tail.
                       e2e::WriteFile(b.database(), e2e::FileListRecordBytes(
                                                        "OLD.ZIP", "An old file", "Someone") +
                                                        Garbage(50, 4));
                     },
                     0, "", true},
        BadInputCase{"DatabaseOfGarbageRecords",
                     [](Board& b) { e2e::WriteFile(b.database(), Garbage(147 * 20, 5)); }, 0, "",
                     true},
        BadInputCase{"DatabaseRecordsWithOversizedLengthBytes",
                     [](Board& b) {
                       // The "?" together with the caller's own name as uploader makes this a
                       // record whose description the caller is asked for.
                       std::string record =
                           e2e::FileListRecordBytes("OLD.ZIP", "?", "Mary-ann O'brien");
                       // FileName and UploadDate: the description pass still asks for it.
                       for (int at : {0, 134}) record[at] = static_cast<char>(200);
                       // Written twice, so the pass meets a second damaged record after it has
                       // dealt with the first.
                       e2e::WriteFile(b.database(), record + record);
                     },
                     0, "", true},
        BadInputCase{"TransferLogOfBinaryGarbage",
                     [](Board& b) { e2e::WriteFile(b.beta_log(), Garbage(20000, 6)); }, 0, "",
                     true},
        BadInputCase{"TransferLogGarbageThatNamesAnUpload",
                     [](Board& b) {
                       // The garbage in the entry leaves out line ends and 0x1A, the DOS
                       // end-of-text mark, because either would cut the entry short before the
                       // upload's name or after it.
                       std::string entry = Garbage(8, 7, "\r\n\x1a") + "R" + "C:\\UPLOAD\\FOO.ZIPx";
                       // The entry is 27 bytes long here (8 of garbage, the "R" and 18 of path),
                       // so 62 spaces bring it to 89 before the last 80 bytes of garbage.
                       entry +=
                           std::string(88 - entry.size() + 1, ' ') + Garbage(80, 8, "\r\n\x1a");
                       // The garbage in front may hold line ends but no end mark, and the line end
                       // after it puts the entry on a line of its own.
                       e2e::WriteFile(b.beta_log(),
                                      Garbage(500, 9, "\x1a") + "\r\n" + entry + "\r\n");
                     },
                     0, "", true,
                     [](const Board& b) {
                       // Described from the log, so the caller was not asked for it.
                       std::string database = e2e::ReadFile(b.database());
                       int described = 0;
                       // The bound lets only whole records through. FOO.ZIP must turn up exactly
                       // once, with a description that is neither the "?" of an open record nor
                       // the answer the test would have typed.
                       for (size_t at = 0; at + 147 <= database.size(); at += 147) {
                         std::string record = database.substr(at, 147);
                         if (e2e::RecordFileName(record) != "FOO.ZIP") continue;
                         EXPECT_NE(e2e::RecordDescription(record), "?");
                         EXPECT_NE(e2e::RecordDescription(record), e2e::AnswerFor("FOO.ZIP"));
                         ++described;
                       }
                       EXPECT_EQ(described, 1);
                     }},
        BadInputCase{"CallerLogOfBinaryGarbage",
                     [](Board& b) { e2e::WriteFile(b.callers_log(), NoCallerGarbage()); }, 8,
                     "names no caller", false},
        BadInputCase{"CallerLogGarbageBeforeTheCallersLine",
                     [](Board& b) {
                       // This garbage may contain "#" and line ends, so the run has to find the
                       // caller in the proper line that follows and not in the noise before it.
                       e2e::WriteFile(b.callers_log(),
                                      Garbage(4000, 10, "\x1a") + "\r\n" + Board::CallersLine(1));
                     },
                     0, "", true},
        BadInputCase{"EmptyCallerLog", [](Board& b) { e2e::WriteFile(b.callers_log(), ""); }, 8,
                     "names no caller", false},
        BadInputCase{"SystemLogOfGarbageWithAnEndMark",
                     [](Board& b) { e2e::WriteFile(b.sysop_log(), Garbage(1000, 11) + "\x1a"); }, 0,
                     "", true}),
    [](const testing::TestParamInfo<BadInputCase>& info) { return info.param.name; });

// A caller's line that sends nothing but one byte, as fast as it can, from the start: the
// run files everything and ends when the caller's time is up (the bytes count as keys,
// though the line editor takes none of them) or when the keys stop coming (telnet
// commands are no keys). The clock runs fast here.
struct BadLineCase {
  // The name becomes part of the test's name, where GoogleTest allows no spaces or punctuation.
  std::string name;
  e2e::LineKind line;
  std::string flood;
  int exit_code;
};

void PrintTo(const BadLineCase& c, std::ostream* os) { *os << c.name; }

class BadLine : public testing::TestWithParam<BadLineCase> {};

TEST_P(BadLine, FilesEverythingAndEnds) {
  const BadLineCase& c = GetParam();
  Board board;
  for (const char* name : {"ONE.ZIP", "TWO.ZIP", "THREE.ZIP"}) board.Upload(name, Garbage(900, 12));
  e2e::Snapshot before = e2e::Take(board);
  e2e::RunSpec spec = e2e::BoardRun(board);
  // No prompt gets an answer here; the flood is all that the caller sends.
  spec.describe = nullptr;
  spec.line = c.line;
  spec.flood = c.flood;
  // At 120 times the normal speed one real second is two minutes on the program's clock, so limits
  // counted in minutes are reached well within the time the test allows.
  spec.faketime = "@1992-04-05 10:15:00 x120";

  e2e::RunResult run = e2e::Run(spec);

  ASSERT_FALSE(run.hung) << "no end within the time limit; the screen showed:\n" << run.out;
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, c.exit_code) << run.out;
  e2e::ExpectNothingLost(board, before);
  EXPECT_TRUE(e2e::FilesIn(board.upload).empty());
  // One record for each of the three uploads and no others: 441 bytes.
  EXPECT_EQ(e2e::ReadFile(board.database()).size(), 3u * 147);
}

// Code 2 is the end of the caller's time, code 3 the end for want of keys. On a telnet line two
// 0xFF bytes stand for one byte of data, so that flood still counts as keys, while the option
// requests carry no data at all. Their string is given its length, as the byte count must be
// exact.
INSTANTIATE_TEST_SUITE_P(
    Table, BadLine,
    testing::Values(BadLineCase{"NulsOnAPty", e2e::LineKind::kPty, std::string(4096, '\0'), 2},
                    BadLineCase{"255sOnAPty", e2e::LineKind::kPty, std::string(4096, '\xff'), 2},
                    BadLineCase{"NulsOnASocket", e2e::LineKind::kFd, std::string(4096, '\0'), 2},
                    BadLineCase{"255sOnATelnetSocket", e2e::LineKind::kTelnet,
                                std::string(4096, '\xff'), 2},
                    BadLineCase{"OptionRequestsOnATelnetSocket", e2e::LineKind::kTelnet,
                                std::string("\xff\xfb\x01\xff\xfa\x18\xff\xf0", 8), 3}),
    [](const testing::TestParamInfo<BadLineCase>& info) { return info.param.name; });

}  // namespace
