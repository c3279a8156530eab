// An I/O error from the disk (EIO) ends the run with the runtime error report of the
// critical error it is: 161 for a read fault, 160 for a write fault. Reads far into a file
// (CALLERS.LOG is made long, and read from its end) or positioned writes fail here; the
// first one is the one reported. Then one chosen call of a run fails with a chosen errno
// (tests/preload/kill_point.cc): each error number has its DOS code, an interrupted call
// is made again, and SYSOP.LOG tells of the error whenever it can be written.
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/archive_maker.h"
#include "tests/support/case_name.h"
#include "tests/support/e2e_run.h"
#include "tests/support/passthrough_mount.h"

namespace {

constexpr uint64_t kLongLog = uint64_t{256} << 20;

struct IoErrorCase {
  const char* name;
  long syscall;
  uint64_t from_offset;
  const char* report;
  int exit_code;
};

void PrintTo(const IoErrorCase& c, std::ostream* os) { *os << c.name; }

class DiskFault : public testing::TestWithParam<IoErrorCase> {};

TEST_P(DiskFault, IsReportedAsTheCriticalErrorItIs) {
  BoardTree board;
  WriteFileBytes(board.upload / "ONE.ZIP", "one");
  const std::filesystem::path log = board.logs / "CALLERS.LOG";
  std::filesystem::resize_file(log, kLongLog);
  {
    std::ofstream out(log, std::ios::binary | std::ios::in | std::ios::ate);
    out << "\r\n04-05-92 10:05 JOHN SMITH #1 14400\r\n";
  }
  e2e::Snapshot before = e2e::Take(board);
  e2e::RunSpec spec = e2e::BoardRun(board);
  spec.failing_syscall = GetParam().syscall;
  spec.failing_offset = GetParam().from_offset;

  const e2e::RunResult run = e2e::Run(spec);

  EXPECT_EQ(run.exit_code, GetParam().exit_code) << run.out << run.err;
  EXPECT_NE(run.out.find(GetParam().report), std::string::npos) << run.out;
  e2e::ExpectNothingLost(board, before);
  EXPECT_EQ(e2e::FilesIn(board.upload), std::vector<std::string>{"ONE.ZIP"});
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DiskFault,
    testing::Values(
        // CALLERS.LOG is the first file read.
        IoErrorCase{"ReadFault", SYS_pread64, kLongLog / 2, "Runtime error 161 at 0001:0010.\r\n",
                    161},
        // The record is the first positioned write; the upload stays where it was.
        IoErrorCase{"WriteFault", SYS_pwrite64, 0, "Runtime error 160 at 0001:0058.\r\n", 160}),
    [](const testing::TestParamInfo<IoErrorCase>& info) { return std::string(info.param.name); });

struct FailedCallCase {
  std::string name;
  std::string fail_at;  // RunSpec::fail_at
  // The report and exit code, or none for a run that files as usual.
  std::string report;
  int exit_code;
  // The directory parameters as a board may give them, without their separators.
  bool bare_directories = false;
};

void PrintTo(const FailedCallCase& c, std::ostream* os) { *os << c.name; }

class FailedCall : public testing::TestWithParam<FailedCallCase> {};

TEST_P(FailedCall, IsReportedByItsDosCodeOrMadeAgain) {
  const FailedCallCase& c = GetParam();
  BoardTree board;
  WriteFileBytes(board.upload / "ONE.ZIP", "one");
  WriteFileBytes(board.upload / "TWO.ZIP", "two, sent again");
  WriteFileBytes(board.files / "TWO.ZIP", "two");  // a duplicate: deleted from the uploads
  e2e::Snapshot before = e2e::Take(board);
  const std::string log_before = ReadFileBytes(board.SysopLog());
  e2e::RunSpec spec = e2e::BoardRun(board);
  spec.fail_at = c.fail_at;
  if (c.bare_directories) {
    for (int n : {0, 1, 2, 7}) spec.args[n].pop_back();
  }

  const e2e::RunResult run = e2e::Run(spec);

  ASSERT_FALSE(run.hung) << run.out;
  EXPECT_EQ(run.exit_code, c.exit_code) << run.out << run.err;
  e2e::ExpectNothingLost(board, before);
  const std::string log = ReadFileBytes(board.SysopLog());
  if (c.report.empty()) {
    EXPECT_EQ(run.out.find("Runtime error"), std::string::npos) << run.out;
    EXPECT_TRUE(e2e::FilesIn(board.upload).empty());
    EXPECT_EQ(e2e::RecordNames(board), std::vector<std::string>{"ONE.ZIP"});
    EXPECT_NE(log.find(" - Totaling 1 files in 0 Kbytes"), std::string::npos) << log;
    return;
  }
  EXPECT_NE(run.out.find("Runtime error " + c.report + ".\r\n"), std::string::npos) << run.out;
  // The log is never shortened, and its last line names the error: only the one call
  // failed, so the log can be written.
  ASSERT_TRUE(log.starts_with(log_before)) << log;
  EXPECT_TRUE(log.ends_with(" - Tamberlo ended on runtime error " + c.report + "\r\n")) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedCall,
    testing::Values(
        // The board's directories looked up at the start: a read fault, touching nothing.
        FailedCallCase{"EioAtTheStartWhileTheUploadDirectoryIsLookedUp", "stat 1 EIO upload",
                       "161 at 0001:0008", 161, true},
        FailedCallCase{"EioAtTheStartWhileTheAreaIsLookedUp", "stat 1 EIO files",
                       "161 at 0001:0008", 161, true},
        FailedCallCase{"EioAtTheStartWhileTheLogDirectoryIsLookedUp", "stat 1 EIO logs",
                       "161 at 0001:0008", 161, true},
        FailedCallCase{"EioWhileTheCurrentDirectoryIsRead", "getcwd 1 EIO", "161 at 0001:0004",
                       161},
        // Each error number of the table in tamberlo(1).
        FailedCallCase{"EagainIsALockViolation", "statx 1 EAGAIN SYSOP.LOG", "033 at 0001:0070",
                       33},
        FailedCallCase{"EnomemIsOutOfMemory", "statx 1 ENOMEM SYSOP.LOG", "203 at 0001:0070", 203},
        FailedCallCase{"EnospcIsDiskFull", "statx 1 ENOSPC SYSOP.LOG", "101 at 0001:0070", 101},
        FailedCallCase{"EdquotIsDiskFull", "pwrite 1 EDQUOT FILES.DAT", "101 at 0001:0058", 101},
        FailedCallCase{"EioOfAWriteIsAWriteFault", "pwrite 1 EIO FILES.DAT", "160 at 0001:0058",
                       160},
        FailedCallCase{"EioOfTheLookAtAnOpenedFileIsAReadFault", "fstat 1 EIO USER.LST",
                       "161 at 0001:0020", 161},
        FailedCallCase{"EioOfACloseIsAWriteFault", "close 1 EIO USER.LST", "160 at 0001:0034", 160},
        FailedCallCase{"EaccesIsAccessDenied", "open 1 EACCES USER.LST", "005 at 0001:0020", 5},
        FailedCallCase{"ErofsIsAWriteProtectedDisk", "open 1 EROFS USER.LST", "150 at 0001:0020",
                       150},
        FailedCallCase{"EnolckIsNoLockLeft", "pwrite 1 ENOLCK FILES.DAT", "036 at 0001:0058", 36},
        FailedCallCase{"EnotconnIsADriveNotReady", "open 1 ENOTCONN FILES.DAT", "152 at 0001:0050",
                       152},
        // An interrupted call is made again: the run files as usual.
        FailedCallCase{"EintrOfTheMoveIsMadeAgain", "rename 1 EINTR ONE.ZIP", "", 0},
        FailedCallCase{"EintrOfTheDuplicatesDeleteIsMadeAgain", "unlink 1 EINTR", "", 0},
        FailedCallCase{"EintrOfTheLookAtAnUploadIsMadeAgain", "lstat 1 EINTR", "", 0},
        FailedCallCase{"EintrOfAStatIsMadeAgain", "stat 1 EINTR", "", 0},
        // Linux has closed the descriptor when it reports a close interrupted: done.
        FailedCallCase{"EintrOfACloseCountsAsClosed", "close 1 EINTR USER.LST", "", 0},
        FailedCallCase{"EintrOfTheLogsCloseCountsAsClosed", "close 1 EINTR SYSOP.LOG", "", 0}),
    CaseName());

// On a file system not known to be local each SYSOP.LOG line goes at the size asked under
// the log's lock. When that query fails (a full disk or quota, as a FUSE mount can report
// for it), the run ends with its report and the log keeps every line it had.
TEST(LogSizeQuery, ThatFailsLeavesTheLogWhole) {
  BoardTree board;
  WriteFileBytes(board.upload / "ONE.ZIP", "one");
  PassthroughMount mount(board.root, PassthroughMount::NetworkOptions());
  if (!mount.mounted()) GTEST_SKIP() << mount.why_not();
  const std::string log_before = ReadFileBytes(board.SysopLog());
  e2e::RunSpec spec = e2e::BoardRun(board);
  for (std::string& arg : spec.args) {
    if (arg.starts_with(board.root.string())) {
      arg = mount.path().string() + arg.substr(board.root.string().size());
    }
  }
  spec.cwd = mount.path();
  // The first is the look at the log's end as it is opened; the second, the first line's.
  spec.fail_at = "statx 2 ENOSPC SYSOP.LOG";

  const e2e::RunResult run = e2e::Run(spec);

  ASSERT_FALSE(run.hung) << run.out;
  EXPECT_EQ(run.exit_code, 101) << run.out;
  EXPECT_NE(run.out.find("Runtime error 101 at 0001:0088.\r\n"), std::string::npos) << run.out;
  const std::string log = ReadFileBytes(board.SysopLog());
  EXPECT_TRUE(log.starts_with(log_before)) << "the log was cut to " << log.size() << " bytes";
}

// A read of an archive upload failing (past its first bytes, which show it an archive)
// is the run's I/O error, not damage nor a plain upload: the run ends with the report
// before that upload is filed, so a rerun files it whole.
TEST(ArchiveDiskFault, EndsTheRunBeforeTheUploadIsFiled) {
  BoardTree board;
  const std::string zip =
      MakeArchive({{"FILE_ID.DIZ", "A game"}, {"GAME.EXE", WordyText(3'000'000, 1)}});
  ASSERT_GT(zip.size(), 600'000u);
  WriteFileBytes(board.upload / "GAME.ZIP", zip);
  e2e::Snapshot before = e2e::Take(board);
  e2e::RunSpec spec = e2e::BoardRun(board);
  spec.failing_syscall = SYS_pread64;
  spec.failing_offset = 300'000;  // past every other file the run reads

  const e2e::RunResult run = e2e::Run(spec);

  EXPECT_EQ(run.exit_code, 161) << run.out << run.err;
  EXPECT_NE(run.out.find("Runtime error 161 at 0001:00D8.\r\n"), std::string::npos) << run.out;
  e2e::ExpectNothingLost(board, before);
  EXPECT_EQ(e2e::FilesIn(board.upload), std::vector<std::string>{"GAME.ZIP"});
  EXPECT_TRUE(board.ReadDatabase().empty());
}

struct ArchiveReadCase {
  const char* name;
  const char* fail_at;  // RunSpec::fail_at
  const char* report;
  int exit_code;
};

void PrintTo(const ArchiveReadCase& c, std::ostream* os) { *os << c.name; }

class ArchiveReadFault : public testing::TestWithParam<ArchiveReadCase> {};

// Each error of the host's while an archive upload is read, at its first bytes or
// further on, ends the run with its report at the archive's read, the upload unfiled.
TEST_P(ArchiveReadFault, EndsTheRunWithItsReportBeforeTheUploadIsFiled) {
  const ArchiveReadCase& c = GetParam();
  BoardTree board;
  WriteFileBytes(board.upload / "GAME.ZIP",
                 MakeArchive({{"FILE_ID.DIZ", "A game"}, {"GAME.EXE", WordyText(100'000, 2)}}));
  e2e::Snapshot before = e2e::Take(board);
  e2e::RunSpec spec = e2e::BoardRun(board);
  spec.fail_at = c.fail_at;

  const e2e::RunResult run = e2e::Run(spec);

  ASSERT_FALSE(run.hung) << run.out;
  EXPECT_EQ(run.exit_code, c.exit_code) << run.out << run.err;
  EXPECT_NE(run.out.find(std::string("Runtime error ") + c.report + ".\r\n"), std::string::npos)
      << run.out;
  e2e::ExpectNothingLost(board, before);
  EXPECT_EQ(e2e::FilesIn(board.upload), std::vector<std::string>{"GAME.ZIP"});
  EXPECT_TRUE(board.ReadDatabase().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ArchiveReadFault,
    testing::Values(
        ArchiveReadCase{"EnomemAtItsFirstBytes", "pread 1 ENOMEM GAME.ZIP", "203 at 0001:00D8",
                        203},
        ArchiveReadCase{"EioFurtherOn", "pread 2 EIO GAME.ZIP", "161 at 0001:00D8", 161},
        ArchiveReadCase{"EaccesFurtherOn", "pread 2 EACCES GAME.ZIP", "005 at 0001:00D8", 5},
        ArchiveReadCase{"EnospcFurtherOn", "pread 2 ENOSPC GAME.ZIP", "101 at 0001:00D8", 101}),
    [](const testing::TestParamInfo<ArchiveReadCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
