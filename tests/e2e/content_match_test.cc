// Uploads matched by their content against the board's index, the built binary on a board
// made in a temporary directory: a renamed copy, a re-zip, a conversion to ARJ and a
// partial match, each by the sysop's policy, with its SYSOP.LOG line, the caller's line,
// the credit and the result file; and nodes filing copies of one file at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "records/real6.h"
#include "tests/support/archive_maker.h"
#include "tests/support/arj_maker.h"
#include "tests/support/board_node.h"
#include "tests/support/board_tree.h"
#include "tests/support/case_name.h"
#include "tests/support/e2e_run.h"

namespace fs = std::filesystem;

namespace {

// OLD.ZIP's members: two that mean something, and a description too small to count.
std::vector<TestMember> OldMembers() {
  return {{"GAME.DAT", WordyText(40'000, 1)},
          {"README.TXT", WordyText(3'000, 2)},
          {"FILE_ID.DIZ", "A game of words"}};
}

class ContentMatch : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(e2e::kFakeTime)) GTEST_SKIP() << "libfaketime is not installed";
    Configure("");
  }

  // The board's configuration: content matched, nothing scanned, and text.
  void Configure(const std::string& text) {
    WriteFileBytes(tree.root / "content.ini", "[scan]\nscanner = none\n" + text);
  }

  e2e::RunResult RunBoard() {
    e2e::RunSpec spec = e2e::BoardRun(tree);
    spec.env["TAMBERLO_CONFIG"] = (tree.root / "content.ini").string();
    spec.args.insert(spec.args.begin(), {"--result", (tree.root / "result.json").string()});
    e2e::RunResult run = e2e::Run(spec);
    EXPECT_EQ(run.exit_code, 0) << run.out;
    return run;
  }

  // OLD.ZIP filed by a first run, uploaded by John Smith on 04/05/92.
  void FileOld() {
    WriteFileBytes(tree.upload / "OLD.ZIP", MakeArchive(OldMembers()));
    RunBoard();
    ASSERT_TRUE(fs::exists(tree.files / "OLD.ZIP"));
    ASSERT_TRUE(fs::exists(tree.files / "CONTENT.IDX"));
    log_before = tree.SysopLogLines().size();
  }

  std::vector<std::string> NewLogLines() const {
    std::vector<std::string> lines = tree.SysopLogLines();
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(log_before));
    return lines;
  }

  BoardTree tree;
  size_t log_before = 0;
};

const std::string kOld = "FILES\\OLD.ZIP, uploaded by John Smith on 04/05/92";

struct KindCase {
  const char* name;
  const char* upload;
  std::string (*bytes)();
  const char* config;
  bool arj;
  const char* line;     // SYSOP.LOG's line for the match, after the upload's own
  const char* outcome;  // in the result file
  bool filed;           // has a record
  uint8_t flags;        // the record's
  const char* caller;   // the caller's line
  int64_t percent;      // of its kilobytes credited
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

std::string Copy() { return MakeArchive(OldMembers()); }
std::string Stored() { return MakeArchive(OldMembers(), "zip", {}, "zip:compression=store"); }
std::string Arj() { return MakeArj(OldMembers()); }
std::string ZipInZip() { return MakeArchive({{"OLD.ZIP", Copy()}}); }
std::string Partial() {
  return MakeArchive({{"GAME.DAT", WordyText(40'000, 1)}, {"LEVELS.DAT", WordyText(10'000, 3)}});
}

class Kinds : public ContentMatch, public testing::WithParamInterface<KindCase> {};

TEST_P(Kinds, AreDealtWithByThePolicy) {
  const KindCase& c = GetParam();
  if (c.arj && !ArjToolsInstalled()) GTEST_SKIP() << "needs Debian's arj and unar installed";
  FileOld();
  Configure(c.config);
  const std::string bytes = c.bytes();
  ASSERT_FALSE(bytes.empty());
  WriteFileBytes(tree.upload / c.upload, bytes);
  const int64_t kilobytes_before = RoundReal6(tree.ReadUser(1).UploadKilobytes);
  const uint16_t count_before = tree.ReadUser(1).UploadCount;
  const e2e::RunResult run = RunBoard();

  const std::vector<std::string> lines = NewLogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.line;
  EXPECT_EQ(fs::exists(tree.files / c.upload), c.filed);
  EXPECT_FALSE(fs::exists(tree.upload / c.upload));
  const std::vector<FileListRecord> records = tree.ReadDatabase();
  ASSERT_EQ(records.size(), c.filed ? 2u : 1u);
  if (c.filed) {
    EXPECT_EQ(records[1].FileFlags, c.flags);
  }
  EXPECT_NE(run.line.find(std::string(c.caller) + "\r\n"), std::string::npos) << run.line;
  const std::string result = ReadFileBytes(tree.root / "result.json");
  EXPECT_NE(result.find(e2e::Cat("\"outcome\": \"", c.outcome, "\"")), std::string::npos) << result;
  EXPECT_NE(result.find("\"of\": \"FILES\\\\OLD.ZIP\", \"uploader\": \"John Smith\", \"date\": "
                        "\"04/05/92\""),
            std::string::npos)
      << result;
  const UserRecord caller = tree.ReadUser(1);
  const int64_t kilobytes = static_cast<int64_t>((bytes.size() + 512) / 1024);
  EXPECT_EQ(RoundReal6(caller.UploadKilobytes) - kilobytes_before,
            (kilobytes * c.percent + 50) / 100);
  EXPECT_EQ(caller.UploadCount - count_before, c.percent > 0 ? 1 : 0);
}

const KindCase kKindCases[] = {
    {"RenamedCopyIsDeleted", "COPY.ZIP", Copy, "", false,
     " - Tamberlo uploaded a duplicate COPY.ZIP: it has the content of "
     "FILES\\OLD.ZIP, uploaded by John Smith on 04/05/92",
     "duplicate", false, 0, "COPY.ZIP is on the board already as FILES\\OLD.ZIP: not filed.", 0},
    {"ReZippedIsHeld", "REZIP.ZIP", Stored, "", false,
     " - Tamberlo held \"REZIP.ZIP\": its members are all in FILES\\OLD.ZIP, uploaded by John "
     "Smith on 04/05/92",
     "held", true, 0x03, "REZIP.ZIP is on the board already as FILES\\OLD.ZIP: held for the sysop.",
     0},
    {"ConvertedToArjIsHeld", "OLD.ARJ", Arj, "", true,
     " - Tamberlo held \"OLD.ARJ\": its members are all in FILES\\OLD.ZIP, uploaded by John Smith "
     "on 04/05/92",
     "held", true, 0x03, "OLD.ARJ is on the board already as FILES\\OLD.ZIP: held for the sysop.",
     0},
    {"ZipInsideZipIsHeld", "BOX.ZIP", ZipInZip, "", false,
     " - Tamberlo held \"BOX.ZIP\": its members are all in FILES\\OLD.ZIP, uploaded by John "
     "Smith on 04/05/92",
     "held", true, 0x03, "BOX.ZIP is on the board already as FILES\\OLD.ZIP: held for the sysop.",
     0},
    {"PartialIsFiledAndCreditedWhole", "MORE.ZIP", Partial, "", false,
     " - Tamberlo filed \"MORE.ZIP\": 20% of it is new, some of the rest is in FILES\\OLD.ZIP, "
     "uploaded by John Smith on 04/05/92",
     "filed", true, 0x01,
     "MORE.ZIP is partly on the board already as FILES\\OLD.ZIP: 20% of it is new.", 100},
    {"PartialCreditedItsNewShare", "MORE.ZIP", Partial, "[credit]\npartial = new\n", false,
     " - Tamberlo filed \"MORE.ZIP\": 20% of it is new, some of the rest is in FILES\\OLD.ZIP, "
     "uploaded by John Smith on 04/05/92",
     "filed", true, 0x01,
     "MORE.ZIP is partly on the board already as FILES\\OLD.ZIP: 20% of it is new.", 20},
    {"SameBytesHeldWhenAsked", "COPY.ZIP", Copy, "[duplicates]\nsame_bytes = hold\n", false,
     " - Tamberlo held \"COPY.ZIP\": it has the content of FILES\\OLD.ZIP, uploaded by John Smith "
     "on 04/05/92",
     "held", true, 0x03, "COPY.ZIP is on the board already as FILES\\OLD.ZIP: held for the sysop.",
     0},
    {"SameBytesFiledUncreditedWhenAsked", "COPY.ZIP", Copy, "[duplicates]\nsame_bytes = file\n",
     false,
     " - Tamberlo filed \"COPY.ZIP\": it has the content of FILES\\OLD.ZIP, uploaded by John Smith "
     "on 04/05/92",
     "filed", true, 0x01, "COPY.ZIP is on the board already as FILES\\OLD.ZIP: not credited.", 0},
    {"RepackDeletedWhenAsked", "REZIP.ZIP", Stored, "[duplicates]\nsame_members = delete\n", false,
     " - Tamberlo uploaded a duplicate REZIP.ZIP: its members are all in FILES\\OLD.ZIP, uploaded "
     "by John Smith on 04/05/92",
     "duplicate", false, 0, "REZIP.ZIP is on the board already as FILES\\OLD.ZIP: not filed.", 0},
    {"PartialHeldWhenAsked", "MORE.ZIP", Partial, "[duplicates]\npartial = hold\n", false,
     " - Tamberlo held \"MORE.ZIP\": 20% of it is new, some of the rest is in FILES\\OLD.ZIP, "
     "uploaded by John Smith on 04/05/92",
     "held", true, 0x03,
     "MORE.ZIP is partly on the board already as FILES\\OLD.ZIP: held for the sysop.", 0},
};
INSTANTIATE_TEST_SUITE_P(Cases, Kinds, testing::ValuesIn(kKindCases), CaseName());

TEST_F(ContentMatch, CheckConfigSaysWhatARunWouldDo) {
  Configure("[duplicates]\nsame_members = delete\nallowed = README.*\n[credit]\npartial = new\n");
  e2e::RunSpec spec;
  spec.args = {"--check-config"};
  spec.cwd = tree.root;
  spec.env["TAMBERLO_CONFIG"] = (tree.root / "content.ini").string();
  const e2e::RunResult run = e2e::Run(spec);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("\nsame_bytes = delete    ; default\nsame_members = delete\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  An upload with the bytes of a file on the board is deleted, one whose "
                         "members are all in one file deleted, one with some members on the "
                         "board filed and credited its new share.\n  An upload or a file on the "
                         "board named README.* matches none.\n"),
            std::string::npos)
      << run.out;
}

// A board that turned matching off files copies as before and keeps no index.
TEST_F(ContentMatch, ByNameAloneWhenTurnedOff) {
  Configure("[duplicates]\nby_content = no\n");
  WriteFileBytes(tree.upload / "OLD.ZIP", Copy());
  WriteFileBytes(tree.upload / "COPY.ZIP", Copy());
  RunBoard();
  EXPECT_EQ(tree.ReadDatabase().size(), 2u);
  EXPECT_FALSE(fs::exists(tree.files / "CONTENT.IDX"));
}

// Nodes of one board, each with a copy of one archive under a name of its own, file at
// once: one copy is filed and credited, every other deleted as its duplicate, and the
// index stays whole.
TEST_F(ContentMatch, NodesFilingCopiesAtOnceFileOne) {
  constexpr int kNodes = 4;
  std::vector<BoardNode> nodes;
  std::vector<e2e::RunResult> results(kNodes);
  for (int n = 0; n < kNodes; ++n) {
    nodes.push_back(MakeBoardNode(tree, e2e::Cat("node", std::to_string(n)),
                                  "04-05-92 10:14 2400 Node1 #1\r\n"));
    WriteFileBytes(nodes[n].upload / e2e::Cat("COPY", std::to_string(n), ".ZIP"), Copy());
  }
  const std::string config = (tree.root / "content.ini").string();
  std::vector<std::thread> runs;
  for (int n = 0; n < kNodes; ++n) {
    runs.emplace_back([&, n] {
      e2e::RunSpec spec;
      spec.args = e2e::Parameters(tree.Line());
      spec.args[0] = nodes[n].upload.string() + "/";
      spec.args[7] = nodes[n].logs.string() + "/";
      spec.cwd = nodes[n].dir;
      spec.describe = e2e::AnswerFor;
      spec.env["TAMBERLO_CONFIG"] = config;
      spec.timeout_ms = 60000;
      results[n] = e2e::Run(spec);
    });
  }
  for (std::thread& run : runs) run.join();
  for (const e2e::RunResult& run : results) EXPECT_EQ(run.exit_code, 0) << run.out;
  ASSERT_EQ(tree.ReadDatabase().size(), 1u);
  const std::string filed = tree.ReadDatabase()[0].FileName.str();
  int duplicates = 0;
  for (const std::string& line : tree.SysopLogLines()) {
    duplicates += line.starts_with(" - Tamberlo uploaded a duplicate COPY") &&
                  line.ends_with(e2e::Cat(": it has the content of FILES\\", filed,
                                          ", uploaded by John Smith on 04/05/92"));
  }
  EXPECT_EQ(duplicates, kNodes - 1);
  std::vector<std::string> area = {"CONTENT.IDX", "FILES.DAT", filed};
  std::sort(area.begin(), area.end());
  EXPECT_EQ(e2e::FilesIn(tree.files), area);
  EXPECT_EQ(tree.ReadUser(1).UploadCount, 1);
}

// The board's two areas in one index ([index] areas): a node filing into each at once,
// each with a copy of one archive under its own name, files one of them; a renamed copy
// sent to the one area later is the duplicate of the file in the other.
TEST_F(ContentMatch, TwoAreasAndTwoNodesShareOneIndex) {
  const fs::path files2 = tree.root / "files2";
  fs::create_directory(files2);
  WriteFileBytes(files2 / "FILES.DAT", "");
  Configure(e2e::Cat("[index]\nareas = ", tree.files.string(), " ", files2.string(), "\n"));
  const fs::path config = tree.root / "content.ini";
  std::vector<BoardNode> nodes;
  std::vector<e2e::RunResult> results(2);
  for (int n = 0; n < 2; ++n) {
    nodes.push_back(MakeBoardNode(tree, e2e::Cat("node", std::to_string(n)),
                                  "04-05-92 10:14 2400 Node1 #1\r\n"));
    WriteFileBytes(nodes[n].upload / (n == 0 ? "OLD.ZIP" : "SAME.ZIP"), Copy());
  }
  std::vector<std::thread> runs;
  for (int n = 0; n < 2; ++n) {
    runs.emplace_back([&, n] {
      e2e::RunSpec spec;
      spec.args = e2e::Parameters(tree.Line());
      spec.args[0] = nodes[n].upload.string() + "/";
      if (n == 1) spec.args[1] = files2.string() + "/";
      spec.args[7] = nodes[n].logs.string() + "/";
      spec.cwd = nodes[n].dir;
      spec.describe = e2e::AnswerFor;
      spec.env["TAMBERLO_CONFIG"] = config.string();
      spec.timeout_ms = 60000;
      results[n] = e2e::Run(spec);
    });
  }
  for (std::thread& run : runs) run.join();
  for (const e2e::RunResult& run : results) EXPECT_EQ(run.exit_code, 0) << run.out;
  // One index for both, beside the first area's database.
  EXPECT_TRUE(fs::exists(tree.files / "CONTENT.IDX"));
  EXPECT_FALSE(fs::exists(files2 / "CONTENT.IDX"));
  const bool old_filed = fs::exists(tree.files / "OLD.ZIP");
  EXPECT_NE(old_filed, fs::exists(files2 / "SAME.ZIP"));
  const std::string kept = old_filed ? "FILES\\OLD.ZIP" : "FILES2\\SAME.ZIP";
  const std::string copy = old_filed ? "SAME.ZIP" : "OLD.ZIP";
  const std::vector<std::string> log = tree.SysopLogLines();
  EXPECT_NE(
      std::find(log.begin(), log.end(),
                e2e::Cat(" - Tamberlo uploaded a duplicate ", copy, ": it has the content of ",
                         kept, ", uploaded by John Smith on 04/05/92")),
      log.end());

  // Later, a renamed copy sent to the area that has no copy.
  WriteFileBytes(tree.upload / "COPY.ZIP", Copy());
  e2e::RunSpec spec = e2e::BoardRun(tree);
  if (old_filed) spec.args[1] = files2.string() + "/";
  spec.env["TAMBERLO_CONFIG"] = config.string();
  const e2e::RunResult run = e2e::Run(spec);
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.line.find(e2e::Cat("COPY.ZIP is on the board already as ", kept, ": not filed.")),
            std::string::npos)
      << run.line;
  EXPECT_FALSE(fs::exists(tree.upload / "COPY.ZIP"));
}

// A board whose area holds files from before any index: the first run builds the index
// from the area, so a copy of a file there is found at once.
TEST_F(ContentMatch, TheFirstRunIndexesTheFilesAlreadyThere) {
  WriteFileBytes(tree.files / "OLD.ZIP", Copy());
  FileListRecord record;
  record.FileName = "OLD.ZIP";
  record.Description = "A game of words";
  record.Uploader = "Mary-ann O'brien";
  record.UploadDate = "04/01/92";
  record.FileFlags = 0x01;
  WriteFileBytes(tree.Database(), FileListRecordBytes(record));
  WriteFileBytes(tree.upload / "COPY.ZIP", Copy());
  RunBoard();
  EXPECT_FALSE(fs::exists(tree.upload / "COPY.ZIP"));
  EXPECT_EQ(tree.ReadDatabase().size(), 1u);
  const std::vector<std::string> log = tree.SysopLogLines();
  EXPECT_NE(std::find(log.begin(), log.end(),
                      " - Tamberlo uploaded a duplicate COPY.ZIP: it has the content of "
                      "FILES\\OLD.ZIP, uploaded by Mary-ann O'brien on 04/01/92"),
            log.end());
}

// A run killed between an upload's record and its move, while another node files a copy
// of it under another name: the rerun files the upload its record names, as the killed
// run had decided, and every record still names a file in the area.
TEST_F(ContentMatch, AnUploadWhoseRecordAKilledRunLeftIsFiledBesideALaterCopy) {
  WriteFileBytes(tree.upload / "NEW.ZIP", Partial());
  e2e::RunSpec spec = e2e::BoardRun(tree);
  spec.env["TAMBERLO_CONFIG"] = (tree.root / "content.ini").string();
  spec.kill_at = "after pwrite 1 FILES.DAT";
  const e2e::RunResult killed = e2e::Run(spec);
  ASSERT_EQ(killed.signal, SIGKILL) << killed.out;
  ASSERT_TRUE(fs::exists(tree.upload / "NEW.ZIP"));

  BoardNode other = MakeBoardNode(tree, "node2", "04-05-92 10:14 2400 Node1 #1\r\n");
  WriteFileBytes(other.upload / "COPY.ZIP", Partial());
  e2e::RunSpec copy;
  copy.args = e2e::Parameters(tree.Line());
  copy.args[0] = other.upload.string() + "/";
  copy.args[7] = other.logs.string() + "/";
  copy.cwd = other.dir;
  copy.describe = e2e::AnswerFor;
  copy.env["TAMBERLO_CONFIG"] = (tree.root / "content.ini").string();
  ASSERT_EQ(e2e::Run(copy).exit_code, 0);
  RunBoard();

  EXPECT_TRUE(e2e::FilesIn(tree.upload).empty());
  for (const FileListRecord& record : tree.ReadDatabase()) {
    EXPECT_TRUE(fs::exists(tree.files / record.FileName.str())) << record.FileName.str();
  }
  EXPECT_EQ(e2e::RecordNames(tree), (std::vector<std::string>{"NEW.ZIP", "COPY.ZIP"}));
}

struct KillCase {
  const char* name;
  const char* kill_at;  // RunSpec::kill_at
  bool entry_kept;      // NEW.ZIP has its entry after the rerun
};
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class KilledInTheStep : public ContentMatch, public testing::WithParamInterface<KillCase> {};

// A run killed outright within an upload's step, then run again: each upload filed or
// deleted once, never taken for its own duplicate, and the index still used. Killed before
// the move, the rerun adds the upload's entry; after it, the file is left without one
// (tamberlo-index --update adds it) and a copy sent later is filed, never wrongly deleted.
TEST_P(KilledInTheStep, TheRerunFilesEachUploadOnce) {
  FileOld();
  WriteFileBytes(tree.upload / "COPY.ZIP", Copy());
  WriteFileBytes(tree.upload / "NEW.ZIP", Partial());
  e2e::RunSpec spec = e2e::BoardRun(tree);
  spec.env["TAMBERLO_CONFIG"] = (tree.root / "content.ini").string();
  spec.kill_at = GetParam().kill_at;
  const e2e::RunResult killed = e2e::Run(spec);
  ASSERT_EQ(killed.signal, SIGKILL) << killed.out;
  // Killed before the move or after it.
  ASSERT_EQ(fs::exists(tree.upload / "NEW.ZIP"), GetParam().entry_kept);
  RunBoard();

  EXPECT_TRUE(e2e::FilesIn(tree.upload).empty());
  EXPECT_EQ(e2e::RecordNames(tree), (std::vector<std::string>{"OLD.ZIP", "NEW.ZIP"}));
  EXPECT_TRUE(fs::exists(tree.files / "NEW.ZIP"));
  EXPECT_FALSE(fs::exists(tree.files / "COPY.ZIP"));
  // A copy of NEW.ZIP finds it when its entry is there.
  WriteFileBytes(tree.upload / "NEWCOPY.ZIP", Partial());
  RunBoard();
  EXPECT_EQ(fs::exists(tree.files / "NEWCOPY.ZIP"), !GetParam().entry_kept);
}

const KillCase kKillCases[] = {
    {"AfterItsRecord", "after pwrite 1 FILES.DAT", true},
    {"AfterItsMove", "after rename 1 NEW.ZIP", false},
    {"AtItsCommit", "before unlink 1 CONTENT.IDX-journal", false},
};
INSTANTIATE_TEST_SUITE_P(Points, KilledInTheStep, testing::ValuesIn(kKillCases), CaseName());

}  // namespace
