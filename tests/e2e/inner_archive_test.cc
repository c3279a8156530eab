// The built program on archives inside archives: each inner archive is tested to the
// configured depth, a damaged one holds the upload with a SYSOP.LOG line naming it, and
// an inner archive's FILE_ID.DIZ describes an upload that has none of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/archive_maker.h"
#include "tests/support/arj_maker.h"
#include "tests/support/board_tree.h"
#include "tests/support/case_name.h"
#include "tests/support/e2e_run.h"

namespace fs = std::filesystem;

namespace {

const std::string kDiz = "Yellow tool\r\nfor sysops\r\n";
const std::string kDescription = "Yellow tool for sysops";

std::string Zip(const std::vector<TestMember>& members) { return MakeArchive(members); }

std::string Inner() { return Zip({{"TOOL.EXE", WordyText(50'000, 3)}}); }
std::string DamagedInner() { return FlipMemberByte(Inner(), "TOOL.EXE"); }

// Empty when the ARJ tools are missing.
std::string DamagedArjInZip() {
  if (!ArjToolsInstalled()) return {};
  const std::string data = UnpackableBytes(5'000, 1);
  return Zip(
      {{"FILE_ID.DIZ", kDiz}, {"OLD.ARJ", FlipStoredByte(MakeArj({{"DATA.BIN", data}}), data)}});
}

struct InnerCase {
  std::string name;
  std::string upload;    // the bytes of TOOL.ZIP
  std::string ini;       // tamberlo.ini; empty: the defaults
  std::string held_why;  // empty: filed sound
  bool described;        // the record's description is kDiz's
};

void PrintTo(const InnerCase& c, std::ostream* os) { *os << c.name; }

class InnerArchiveRun : public testing::TestWithParam<InnerCase> {};

TEST_P(InnerArchiveRun, IsTestedToTheDepthAndHeldWhenDamaged) {
  if (!fs::exists(e2e::kFakeTime)) GTEST_SKIP() << "libfaketime is not installed";
  const InnerCase& c = GetParam();
  if (c.upload.empty()) GTEST_SKIP() << "needs Debian's arj and unar installed";
  BoardTree tree;
  WriteFileBytes(tree.upload / "TOOL.ZIP", c.upload);
  e2e::RunSpec spec = e2e::BoardRun(tree);
  if (!c.ini.empty()) {
    WriteFileBytes(tree.root / "tamberlo.ini", "[scan]\nscanner = none\n" + c.ini);
    spec.env["TAMBERLO_CONFIG"] = "";
  }
  const e2e::RunResult run = e2e::Run(spec);

  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const std::vector<FileListRecord> records = tree.ReadDatabase();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].FileFlags, c.held_why.empty() ? 0x01 : 0x03);
  EXPECT_EQ(records[0].Description.str(), c.described ? kDescription : e2e::AnswerFor("TOOL.ZIP"));
  EXPECT_TRUE(fs::exists(tree.files / "TOOL.ZIP"));
  const std::vector<std::string> log = tree.SysopLogLines();
  const auto held = std::count_if(log.begin(), log.end(), [](const std::string& line) {
    return line.starts_with(" - Tamberlo held ");
  });
  EXPECT_EQ(held, c.held_why.empty() ? 0 : 1);
  if (!c.held_why.empty()) {
    EXPECT_EQ(std::count(log.begin(), log.end(), " - Tamberlo held \"TOOL.ZIP\": " + c.held_why), 1)
        << (log.empty() ? "" : log.back());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, InnerArchiveRun,
    testing::Values(
        InnerCase{"ZipInZip", Zip({{"FILE_ID.DIZ", kDiz}, {"TOOL/INNER.ZIP", Inner()}}), "", "",
                  true},
        InnerCase{"DamagedZipInSoundZip",
                  Zip({{"FILE_ID.DIZ", kDiz}, {"TOOL/INNER.ZIP", DamagedInner()}}), "",
                  "its member \"TOOL/INNER.ZIP\" failed its archive test", true},
        InnerCase{"DamagedAtDepthTwo",
                  Zip({{"FILE_ID.DIZ", kDiz}, {"A.ZIP", Zip({{"B.ZIP", DamagedInner()}})}}), "",
                  "its member \"A.ZIP/B.ZIP\" failed its archive test", true},
        // Past the depth an archive is a member like any other: its own checks are
        // unread, and it does not hold the upload.
        InnerCase{"DamagedPastTheDepth",
                  Zip({{"FILE_ID.DIZ", kDiz}, {"A.ZIP", Zip({{"B.ZIP", DamagedInner()}})}}),
                  "[archives]\ndepth = 1\n", "", true},
        InnerCase{"DepthZeroTestsNoInnerArchive",
                  Zip({{"FILE_ID.DIZ", kDiz}, {"INNER.ZIP", DamagedInner()}}),
                  "[archives]\ndepth = 0\n", "", true},
        InnerCase{"DescriptionFromTheInner",
                  Zip({{"README.TXT", "read me"}, {"INNER.ZIP", Zip({{"FILE_ID.DIZ", kDiz}})}}), "",
                  "", true},
        InnerCase{"NoInnerDescriptionPastTheDepth",
                  Zip({{"README.TXT", "read me"}, {"INNER.ZIP", Zip({{"FILE_ID.DIZ", kDiz}})}}),
                  "[archives]\ndepth = 0\n", "", false},
        // An ARJ is read by the outside reader, from a private file of its own.
        InnerCase{"DamagedArjInZip", DamagedArjInZip(), "",
                  "its member \"OLD.ARJ\" failed its archive test", true},
        // A member's name reaches the log with its control characters made safe.
        InnerCase{"ANameWithALineEnd", Zip({{"FILE_ID.DIZ", kDiz}, {"A\r\nB.ZIP", DamagedInner()}}),
                  "", "its member \"A??B.ZIP\" failed its archive test", true}),
    CaseName());

}  // namespace
