// A CALLERS.LOG that has grown for years: the caller is found from its end, so the run
// costs what it does with a short log. The log here is sparse, 64 GB with its last call
// at the end, and the run may use 1 GB: reading it from the start could not end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/e2e_run.h"

namespace {

TEST(LongCallersLog, TheLastLineIsFoundFromTheEnd) {
  BoardTree board;
  WriteFileBytes(board.upload / "ONE.ZIP", "one");
  const std::filesystem::path log = board.logs / "CALLERS.LOG";
  std::filesystem::resize_file(log, uint64_t{64} << 30);
  {
    std::ofstream out(log, std::ios::binary | std::ios::in | std::ios::ate);
    out << "\r\n04-05-92 10:05 JOHN SMITH #1 14400\r\n";
  }
  e2e::RunSpec spec = e2e::BoardRun(board);
  if (e2e::kSanitizedBuild) {
    spec.env["ASAN_OPTIONS"] = "verify_asan_link_order=0:max_allocation_size_mb=1024";
  } else {
    spec.address_space_limit = uint64_t{1} << 30;
  }

  const e2e::RunResult run = e2e::Run(spec);

  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(e2e::RecordNames(board), std::vector<std::string>{"ONE.ZIP"});
  EXPECT_EQ(board.ReadUser(1).UploadCount, 1);
}

}  // namespace
