// The filing of a collection as the library runs it, on the host's files of a board tree:
// a stop requested between two files ends the run there, with what it filed logged in
// the totals line and credited.
#include "upload/collection_filing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs/real_file_system.h"
#include "platform/process/program_end.h"
#include "tests/support/board_tree.h"
#include "tests/support/case_name.h"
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
    FileCollection(fixture.door, fixture.line_wait, fixture.archives, parameters, report, filing,
                   UploadChecks{});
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

struct PartCase {
  std::string name;
  size_t part_size;
};

void PrintTo(const PartCase& c, std::ostream* os) { *os << c.name; }

class CollectionParts : public testing::TestWithParam<PartCase> {};

// However many names the run holds at a time, the files are filed in name order under
// the DOS names of the whole directory, the lists kept in the source.
TEST_P(CollectionParts, FileInNameOrderUnderTheDirectorysNames) {
  BoardTree board;
  const std::filesystem::path source = board.root / "cdrom";
  std::filesystem::create_directory(source);
  for (const char* name : {"maze game.txt", "C.TXT", "maze gamer.txt", "a.txt", "MAZEGA~1.TXT",
                           "FILES.BBS", "B.TXT"}) {
    WriteFileBytes(source / name, name);
  }
  RealFileSystem host_files;
  DoorFixture fixture(host_files);
  DoorParameters parameters = board.Parameters();
  parameters.upload_dir = source.string() + "/";
  CollectionFiling filing;
  filing.part_size = GetParam().part_size;
  filing.skip = [](const std::string& host_name) { return host_name == "FILES.BBS"; };
  RunReport report;
  FileCollection(fixture.door, fixture.line_wait, fixture.archives, parameters, report, filing,
                 UploadChecks{});
  std::vector<std::string> filed;
  for (const FileListRecord& record : board.ReadDatabase()) filed.push_back(record.FileName.str());
  // The long names are given their aliases on the host first, and come in their order.
  EXPECT_EQ(filed, (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT", "MAZEGA~1.TXT",
                                             "MAZEGA~2.TXT", "MAZEGA~3.TXT"}));
  EXPECT_EQ(ReadFileBytes(board.files / "MAZEGA~2.TXT"), "maze game.txt");
  EXPECT_EQ(ReadFileBytes(board.files / "MAZEGA~3.TXT"), "maze gamer.txt");
  EXPECT_TRUE(std::filesystem::exists(source / "FILES.BBS"));
  EXPECT_TRUE(report.filing_done);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CollectionParts,
                         testing::Values(PartCase{"TwoAPart", 2}, PartCase{"AllInOnePart", 8192}),
                         CaseName());

}  // namespace
