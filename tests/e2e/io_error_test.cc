// An I/O error from the disk (EIO) ends the run with the runtime error report of the
// critical error it is: 161 for a read fault, 160 for a write fault. Reads far into a file
// (CALLERS.LOG is made long, and read from its end) or positioned writes fail here; the
// first one is the one reported.
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/e2e_run.h"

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

}  // namespace
