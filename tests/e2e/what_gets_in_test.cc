// What gets in, end to end: the sysop's configuration file (a mistake in it ends the run
// before any file is touched; --check-config says what a run would do), the virus scan
// through a real clamd and through a scanner program, and the rules, each with its
// SYSOP.LOG line and the caller's credit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "records/real6.h"
#include "tests/support/archive_maker.h"
#include "tests/support/arj_maker.h"
#include "tests/support/board_tree.h"
#include "tests/support/e2e_run.h"
#include "tests/support/test_clamd.h"

namespace fs = std::filesystem;

namespace {

// Runs the built program once per test against a board of the test's own. A test puts uploads in
// the tree and writes tamberlo.ini, then reads back the file records, SYSOP.LOG and user 1, whose
// counts show the credit given.
class WhatGetsIn : public testing::Test {
 protected:
  void SetUp() override {
    // A skip here keeps the test body from running. The bodies rely on the faked clock: one
    // expects "10:15 am" in the log, another the age of an archive in days.
    if (!fs::exists(e2e::kFakeTime)) GTEST_SKIP() << "libfaketime is not installed";
  }
  // A run with tamberlo.ini in the board's directory holding text.
  e2e::RunResult RunWith(const std::string& text) {
    // Each call overwrites the file, so text has to be the whole configuration of the run.
    WriteFileBytes(tree.root / "tamberlo.ini", text);
    e2e::RunSpec spec = e2e::BoardRun(tree);
    spec.env["TAMBERLO_CONFIG"] = "";  // found in the working directory
    return e2e::Run(spec);
  }
  // Looks a record up by the name the database holds, which can differ in case from the upload's:
  // game.zip is found as GAME.ZIP. A missing record fails the test without stopping it, and the
  // empty record returned lets the remaining checks report too.
  FileListRecord Record(const std::string& name) const {
    for (const FileListRecord& r : tree.ReadDatabase())
      if (r.FileName == name) return r;
    ADD_FAILURE() << "no record of " << name;
    return {};
  }
  // True only when the whole line, its leading " - " included, stands in the log exactly once. A
  // line logged twice therefore fails just as a missing one does.
  bool Logged(const std::string& line) const {
    const std::vector<std::string> log = tree.SysopLogLines();
    return std::count(log.begin(), log.end(), line) == 1;
  }
  uint16_t UploadCount() const { return tree.ReadUser(1).UploadCount; }

  BoardTree tree;
};

TEST_F(WhatGetsIn, AMistakeInTheConfigurationEndsTheRunBeforeAnyFileIsTouched) {
  tree.AddUpload("GAME.ZIP", 3000);
  // The first two lines are valid and the misspelt key is on the third, which is the line number
  // the message has to give.
  WriteFileBytes(tree.root / "tamberlo.ini", "[rules]\nempty = hold\nnmaes = *.EXE\n");
  // Taken once the upload and the configuration are in place, so that any difference found
  // afterwards is the run's doing.
  const auto before = tree.Snapshot();
  e2e::RunSpec spec = e2e::BoardRun(tree);
  spec.env["TAMBERLO_CONFIG"] = "";
  const e2e::RunResult run = e2e::Run(spec);
  EXPECT_EQ(run.exit_code, 11);
  EXPECT_NE(run.out.find("Tamberlo: tamberlo.ini line 3: unknown key \"nmaes\" in section "
                         "[rules]; nothing filed.\r\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(tree.Snapshot(), before);
}

TEST_F(WhatGetsIn, ANamedConfigurationThatIsNotThereEndsTheRun) {
  tree.AddUpload("GAME.ZIP", 3000);
  const auto before = tree.Snapshot();
  e2e::RunSpec spec = e2e::BoardRun(tree);
  // Unlike the empty value in the other tests, this names a file, and a named file that is missing
  // is an error.
  spec.env["TAMBERLO_CONFIG"] = (tree.root / "missing.ini").string();
  const e2e::RunResult run = e2e::Run(spec);
  EXPECT_EQ(run.exit_code, 11);
  // Matched from the file name on, because the directory before it belongs to this test's own
  // tree.
  EXPECT_NE(run.out.find("missing.ini (TAMBERLO_CONFIG): no such file"), std::string::npos);
  EXPECT_EQ(tree.Snapshot(), before);
}

TEST_F(WhatGetsIn, CheckConfigSaysWhatARunWouldDo) {
  // The socket does not exist, yet the check is expected to end with 0: it reports the settings
  // and does not need clamd to answer. No empty key is given, so that one must be shown as a
  // default.
  WriteFileBytes(tree.root / "tamberlo.ini",
                 "[scan]\nscanner = clamd\nclamd_socket = /nonexistent/clamd.ctl\n"
                 "[rules]\nnames = *.EXE ~*\nname = delete\n");
  // Built by hand instead of with BoardRun, since a check needs no call from the board. The
  // working directory has to be set here because the configuration is looked for there.
  e2e::RunSpec spec;
  spec.args = {"--check-config"};
  spec.cwd = tree.root;
  spec.env["TAMBERLO_CONFIG"] = "";
  const e2e::RunResult run = e2e::Run(spec);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("Configuration file: tamberlo.ini\n"), std::string::npos) << run.out;
  // The newline in front ties the match to the start of a line, and the one behind it shows that a
  // key set in the file carries no "; default" mark.
  EXPECT_NE(run.out.find("\nnames = *.EXE ~*\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nempty = hold    ; default\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  Scan every upload with clamd at /nonexistent/clamd.ctl"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  An upload named *.EXE ~* is deleted.\n"), std::string::npos);
  EXPECT_NE(run.out.find(" its members (ARCTEST unset), archives inside it to depth 3.\n"),
            std::string::npos)
      << run.out;
}

// Four uploads take four ways: an empty file is held, a name that matches is deleted, a .ZIP that
// is no archive is held, and a plain text is filed. Only the last one earns credit.
TEST_F(WhatGetsIn, TheRulesHoldOrDeleteAndNameTheRule) {
  tree.AddUpload("EMPTY.TXT", 0);
  tree.AddUpload("SETUP.EXE", 2048);
  tree.AddUpload("NOTES.ZIP", 2048);  // text, not an archive
  tree.AddUpload("GAME.TXT", 2048);
  // Its uploads of one size have the same bytes: duplicates by name alone here.
  WriteFileBytes(tree.root / "tamberlo.ini",
                 "[rules]\nnames = *.exe\nname = delete\narchive_extensions = ZIP ARJ\n"
                 "[duplicates]\nby_content = no\n");
  e2e::RunSpec spec = e2e::BoardRun(tree);
  spec.env["TAMBERLO_CONFIG"] = "";
  // The option goes in front of the parameters BoardRun has already put in args.
  spec.args.insert(spec.args.begin(), {"--result", (tree.root / "result.json").string()});
  const e2e::RunResult run = e2e::Run(spec);
  ASSERT_EQ(run.exit_code, 0) << run.out;
  const std::string result = ReadFileBytes(tree.root / "result.json");
  // The reason quotes the pattern as the configuration spells it, *.exe, though the upload is
  // SETUP.EXE: names match whatever their case.
  EXPECT_NE(result.find("\"outcome\": \"deleted\", \"why\": \"rule names: *.exe\""),
            std::string::npos)
      << result;
  EXPECT_NE(result.find("\"outcome\": \"held\", \"why\": \"rule empty: the file is empty\""),
            std::string::npos)
      << result;
  // Only GAME.TXT counts here: one file of 2048 bytes, which is 2 kilobytes.
  EXPECT_NE(result.find("\"credit\": {\"files\": 1, \"kilobytes\": 2,"), std::string::npos)
      << result;
  // A held file's record has flags 0x03 where a file let through has 0x01, so the bit 0x02 tells
  // the two apart.
  EXPECT_EQ(Record("EMPTY.TXT").FileFlags, 0x03);
  EXPECT_TRUE(Logged(" - Tamberlo held \"EMPTY.TXT\": rule empty: the file is empty"));
  // Both directories are checked, since a file gone from the uploads alone might only have been
  // moved into the area.
  EXPECT_FALSE(fs::exists(tree.upload / "SETUP.EXE"));
  EXPECT_FALSE(fs::exists(tree.files / "SETUP.EXE"));
  EXPECT_TRUE(Logged(" - Tamberlo deleted \"SETUP.EXE\": rule names: *.exe"));
  EXPECT_EQ(Record("NOTES.ZIP").FileFlags, 0x03);
  EXPECT_TRUE(
      Logged(" - Tamberlo held \"NOTES.ZIP\": rule archive_extensions: .ZIP that is no archive"));
  EXPECT_EQ(Record("GAME.TXT").FileFlags, 0x01);
  // The deleted upload leaves no record, so four uploads give three. Their sizes, 0, 2048 and 2048
  // bytes, make the 4 Kbytes of the log's total.
  EXPECT_EQ(e2e::RecordNames(tree).size(), 3u);
  // Three filed, two of them held and not credited.
  EXPECT_TRUE(Logged(" - Totaling 3 files in 4 Kbytes - finished 10:15 am"));
  EXPECT_EQ(UploadCount(), 1);
  EXPECT_EQ(RoundReal6(tree.ReadUser(1).UploadKilobytes), 2);
}

TEST_F(WhatGetsIn, AnArchiveOlderThanTheRuleIsHeld) {
  // The archive makers date every member 31 March 1992; the run is on 5 April 1992.
  WriteFileBytes(tree.upload / "OLD.ZIP", MakeArchive({{"GAME.EXE", "code"}}));
  // An ARJ is read through the outside lister, whose listing gives the dates.
  const bool arj = ArjToolsInstalled();
  // Without the ARJ tools the ZIP half of the test still runs.
  if (arj) WriteFileBytes(tree.upload / "OLD.ARJ", MakeArj({{"GAME.EXE", "code"}}));
  // From 31 March to 5 April is 5 days, more than the 3 allowed, so the rule applies.
  const e2e::RunResult run = RunWith("[rules]\nmax_age_days = 3\n");
  ASSERT_EQ(run.exit_code, 0) << run.out;
  for (const std::string name : {"OLD.ZIP", "OLD.ARJ"}) {
    if (name == "OLD.ARJ" && !arj) continue;
    EXPECT_EQ(Record(name).FileFlags, 0x03) << name;
    EXPECT_TRUE(Logged(" - Tamberlo held \"" + name +
                       "\": rule max_age_days: its newest member is 5 days old"))
        << name;
  }
}

TEST_F(WhatGetsIn, HeldFilesAreCreditedWhenTheConfigurationSaysSo) {
  tree.AddUpload("EMPTY.TXT", 0);
  tree.AddUpload("GAME.TXT", 2048);
  const e2e::RunResult run = RunWith("[credit]\nheld = yes\n");
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(Record("EMPTY.TXT").FileFlags, 0x03);
  // Both uploads count, the held one too; without this setting only GAME.TXT would.
  EXPECT_EQ(UploadCount(), 2);
}

// Adds a clamd that the tests of this suite share: it is made before the first of them and deleted
// after the last, while each test still gets a board tree of its own.
class WithClamd : public WhatGetsIn {
 protected:
  static void SetUpTestSuite() { clamd = new TestClamd; }
  static void TearDownTestSuite() {
    delete clamd;
    clamd = nullptr;
  }
  static TestClamd* clamd;
  // The text ends inside [scan], so a test can append more keys of that section, as "infected =
  // delete" is.
  std::string ScanConfig() const {
    return "[scan]\nscanner = clamd\nclamd_socket = " + clamd->socket().string() + "\n";
  }
};
TestClamd* WithClamd::clamd = nullptr;

TEST_F(WithClamd, TheEicarFileIsHeldNamedAndNotCredited) {
  SKIP_WITHOUT_CLAMD(*clamd);
  WriteFileBytes(tree.upload / "EICAR.COM", kEicar);
  // The virus is a member beside a harmless description, so the upload is held only if the scan
  // looks inside the archive.
  WriteFileBytes(tree.upload / "game.zip",
                 MakeArchive({{"FILE_ID.DIZ", "A game\r\n"}, {"EICAR.COM", kEicar}}));
  WriteFileBytes(tree.upload / "CLEAN.TXT", std::string(2048, 'c'));
  const e2e::RunResult run = RunWith(ScanConfig());
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(Record("EICAR.COM").FileFlags, 0x03);
  EXPECT_TRUE(Logged(" - Tamberlo held \"EICAR.COM\": a virus found: eicar.com.UNOFFICIAL"));
  // Scanned whole, and its description still read.
  EXPECT_EQ(Record("GAME.ZIP").FileFlags, 0x03);
  EXPECT_EQ(Record("GAME.ZIP").Description, "A game");
  EXPECT_EQ(Record("CLEAN.TXT").FileFlags, 0x01);
  // Of the three uploads two are held, which leaves CLEAN.TXT as the only one credited.
  EXPECT_EQ(UploadCount(), 1);
}

TEST_F(WithClamd, AnInfectedUploadIsDeletedWhenConfigured) {
  SKIP_WITHOUT_CLAMD(*clamd);
  WriteFileBytes(tree.upload / "EICAR.COM", kEicar);
  const e2e::RunResult run = RunWith(ScanConfig() + "infected = delete\n");
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_FALSE(fs::exists(tree.upload / "EICAR.COM"));
  EXPECT_FALSE(fs::exists(tree.files / "EICAR.COM"));
  // A deleted upload gets no record, unlike a held one.
  EXPECT_TRUE(tree.ReadDatabase().empty());
  EXPECT_TRUE(Logged(" - Tamberlo deleted \"EICAR.COM\": a virus found: eicar.com.UNOFFICIAL"));
}

// One setting for uploads that cannot be scanned, with the flags and log line it must lead to.
struct GoneCase {
  const char* name;
  const char* extra;  // added to [scan]
  uint8_t flags;
  // Only the start of the line: the test adds the socket's path, which is not known until the tree
  // exists.
  const char* line;
};
// GoogleTest finds this through the type's namespace and prints the case's name in place of its
// raw bytes.
void PrintTo(const GoneCase& c, std::ostream* os) { *os << c.name; }

class ClamdGone : public WhatGetsIn, public testing::WithParamInterface<GoneCase> {};

TEST_P(ClamdGone, AnUploadThatCouldNotBeScannedIsHeldWithItsReason) {
  tree.AddUpload("GAME.TXT", 2048);
  // Nothing creates this socket, so clamd cannot be reached there.
  const std::string socket = (tree.root / "clamd.ctl").string();
  const e2e::RunResult run =
      RunWith("[scan]\nscanner = clamd\nclamd_socket = " + socket + "\n" + GetParam().extra);
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(Record("GAME.TXT").FileFlags, GetParam().flags);
  EXPECT_TRUE(Logged(std::string(GetParam().line) + socket)) << tree.SysopLogLines().back();
}

// The first case adds no key and so pins the default, which is to hold; the second files the
// upload but still logs the reason.
const GoneCase kGoneCases[] = {
    {"Held", "", 0x03, " - Tamberlo held \"GAME.TXT\": it could not be scanned: clamd is not at "},
    {"FiledAnyway", "unscannable = file\n", 0x01,
     " - Tamberlo filed \"GAME.TXT\": it could not be scanned: clamd is not at "},
};
INSTANTIATE_TEST_SUITE_P(Cases, ClamdGone, testing::ValuesIn(kGoneCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Here no scanner key is set, so a missing clamd does not hold the uploads as it does in
// ClamdGone. Two uploads must still give one line, which Logged checks by its count.
TEST_F(WhatGetsIn, AScanAskedForWithNoScannerIsSaidOnce) {
  tree.AddUpload("A.TXT", 2048);
  tree.AddUpload("B.TXT", 2048);
  const e2e::RunResult run =
      RunWith("[scan]\nclamd_socket = " + (tree.root / "none.ctl").string() + "\n");
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(Logged(" - Tamberlo scanned no upload: no clamd at " +
                     (tree.root / "none.ctl").string() + " and no command set"));
  EXPECT_EQ(Record("A.TXT").FileFlags, 0x01);
}

TEST_F(WhatGetsIn, AScannerProgramHoldsWhatItFinds) {
  WriteFileBytes(tree.upload / "EICAR.COM", kEicar);
  tree.AddUpload("GAME.TXT", 2048);
  const e2e::RunResult run = RunWith("[scan]\ncommand = " + std::string(TAMBERLO_BIN_DIR) +
                                     "/fake-scanner\narguments = --path\n");
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(Record("EICAR.COM").FileFlags, 0x03);
  EXPECT_EQ(Record("GAME.TXT").FileFlags, 0x01);
  // Its output's first line names what it found; its argument came before the path.
  const std::string line = " - Tamberlo held \"EICAR.COM\": a virus found: Fake.Virus in ";
  const std::vector<std::string> log = tree.SysopLogLines();
  // Logged compares whole lines and cannot be used, as this line goes on after "in " with text the
  // test leaves open.
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) {
    return l.starts_with(line);
  })) << log.back();
}

}  // namespace
