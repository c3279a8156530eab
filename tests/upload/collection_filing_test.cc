// The filing of a collection as the library runs it, on the host's files of a board tree:
// a stop requested between two files ends the run there, with what it filed logged in
// the totals line and credited.
#include "upload/collection_filing.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fs/real_file_system.h"
#include "platform/process/program_end.h"
#include "tests/support/board_tree.h"
#include "tests/support/door_fixture.h"

namespace {

TEST(CollectionFiling, AStopBetweenFilesKeepsTheTotalsAndTheCredit) {
  BoardTree board;
  const std::filesystem::path source = board.root / "cdrom";
  std::filesystem::create_directory(source);
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
    WriteFileBytes(source / name, std::string(1024, 'x'));
  }
  RealFileSystem host_files;
  DoorFixture fixture(host_files);
  DoorParameters parameters = board.Parameters();
  parameters.upload_dir = source.string() + "/";
  CollectionFiling filing;
  filing.uploader_name = "John Smith";
  filing.credit = true;
  int steps = 0;
  filing.stepped = [&](const UploadResult&) {
    if (++steps == 1) fixture.stop.requested = true;
  };
  RunReport report;
  try {
    FileCollection(fixture.door, fixture.archives, parameters, report, filing, UploadChecks{});
    FAIL() << "the run did not end on the stop";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, ExitCode::kCarrierLost);
  }
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(board.ReadDatabase().size(), 1u);
  EXPECT_EQ(board.ReadUser(1).UploadCount, 1);
  EXPECT_TRUE(report.credit_written);
  EXPECT_FALSE(report.filing_done);
  const auto log = board.SysopLogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find(" - Totaling 1 files in 1 Kbytes"), std::string::npos) << log.back();
}

}  // namespace
