// tamberlo-file as a sysop runs it on a board tree: each description source, the
// uploader and the credit, duplicates, subdirectories, a dry run, the result file, a run
// killed at each point and run again, and two runs into one area at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/archive_maker.h"
#include "tests/support/board_tree.h"
#include "tests/support/case_name.h"
#include "tests/support/e2e_run.h"
#include "tests/support/held_lock.h"

namespace {

namespace fs = std::filesystem;

using e2e::Cat;

// For one word of a shell command. The text must hold no single quote, which would end the quoting
// early.
std::string Quoted(const std::string& text) {
  return Cat(std::string("'"), text, std::string("'"));
}

struct Ran {
  // Kept undecoded because the kill tests need to tell a signal from an exit code.
  int status = 0;  // as wait gives it
  std::string out;
};

// The command line with the board's directories after the options; source: a directory
// beside the board's upload directory. kill_at: the preloaded kill point.
std::string Command(const BoardTree& board, const fs::path& source, const std::string& options,
                    const std::string& kill_at = "") {
  // The board's configuration is the tests' own unless the board has one: no clamd of the
  // machine takes part.
  const fs::path config = fs::exists(board.root / "tamberlo.ini")
                              ? board.root / "tamberlo.ini"
                              : fs::path(TAMBERLO_BIN_DIR) / "e2e-tamberlo.ini";
  // exec puts the tool in the shell's own process, so a SIGKILL reaches the caller of system as a
  // signal; a shell left waiting would turn it into an ordinary exit code. The ASan option lets a
  // sanitizer build start with the kill point library loaded ahead of its runtime.
  std::string env = "exec env TZ=UTC ASAN_OPTIONS=verify_asan_link_order=0 TAMBERLO_CONFIG=" +
                    Quoted(config.string()) + " ";
  // Without a kill point nothing is preloaded, so an ordinary run goes through the plain library
  // calls.
  if (!kill_at.empty()) {
    env += Cat(std::string("LD_PRELOAD="), std::string(TAMBERLO_BIN_DIR),
               std::string("/libtamberlo_kill_point.so TAMBERLO_KILL_AT="), Quoted(kill_at),
               std::string(" "));
  }
  // The run starts in the board's root, so a relative name in the options, such as AREAS.MAP, is
  // looked up there. The options are pasted in unquoted: a value with blanks has to bring its own
  // quotes.
  return Cat(std::string("cd "), Quoted(board.root.string()), std::string(" && "), env,
             std::string(TAMBERLO_BIN_DIR), std::string("/tamberlo-file "), options,
             std::string(" "), Quoted(source.string() + "/"), std::string(" "),
             Quoted(board.files.string() + "/"), std::string(" "),
             Quoted(board.users.string() + "/"), std::string(" FILES.DAT "),
             Quoted(board.logs.string() + "/"));
}

// Runs the tool to its end and collects both output streams in one text. Runs made at the same
// time need different out_name values, or they would write over each other's output.
Ran RunFile(const BoardTree& board, const fs::path& source, const std::string& options = "",
            const std::string& kill_at = "", const std::string& out_name = "tool.out") {
  const fs::path out = board.root / out_name;
  // The shell creates this file before the tool starts, so it is already in the board's root while
  // the tool works. Tests that compare the tree have to leave it out.
  const std::string command = Cat(Command(board, source, options, kill_at), std::string(" >"),
                                  Quoted(out.string()), std::string(" 2>&1"));
  Ran ran;
  ran.status = std::system(command.c_str());
  ran.out = ReadFileBytes(out);
  return ran;
}

// A run that was killed gives -1, which no exit code equals, so a check for a code fails instead
// of reading a meaningless value.
int ExitCode(const Ran& ran) { return WIFEXITED(ran.status) ? WEXITSTATUS(ran.status) : -1; }

// Two records of one name fall together here and the later one stays. Tests that must notice a
// file recorded twice count the records themselves.
std::map<std::string, std::string> Descriptions(const BoardTree& board) {
  std::map<std::string, std::string> descriptions;
  for (const FileListRecord& record : board.ReadDatabase()) {
    descriptions[record.FileName.str()] = record.Description.str();
  }
  return descriptions;
}

// Two lines, which a record is expected to hold as one, joined by a blank.
const std::string kDiz = "A maze game\r\nfor two players\r\n";

struct SourceCase {
  std::string name;
  std::map<std::string, std::string> files;  // the source directory's, by name
  // Goes into the shell command as it stands, hence the quotes inside the --default case.
  std::string options;
  std::map<std::string, std::string> descriptions;  // the records', by name
};

void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

class DescriptionSources : public testing::TestWithParam<SourceCase> {};

// Fills a source directory, files it once and checks every result of the run: the records, the
// files in the area, what is left in the source and the end of the sysop's log.
TEST_P(DescriptionSources, EachSourceDescribesItsFiles) {
  const SourceCase& c = GetParam();
  BoardTree board;
  const fs::path source = board.root / "cdrom";
  fs::create_directory(source);
  for (const auto& [name, bytes] : c.files) WriteFileBytes(source / name, bytes);
  const Ran ran = RunFile(board, source, c.options);
  ASSERT_EQ(ExitCode(ran), 0) << ran.out;
  EXPECT_EQ(Descriptions(board), c.descriptions);
  for (const auto& [name, description] : c.descriptions) {
    // The key is the name in the record, which can differ from the source's: maze game.txt is
    // filed as MAZEGA~1.TXT.
    EXPECT_TRUE(fs::exists(board.files / name)) << name;
  }
  // The lists stay in the source, for a run again; every upload went.
  for (const auto& entry : fs::directory_iterator(source)) {
    // Compared by exact spelling, so the lower-case files.bbs of one case has to be listed too.
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "FILES.BBS" || name == "DESCRIPT.ION" || name == "files.bbs") << name;
  }
  const std::vector<std::string> log = board.SysopLogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find(" - Totaling "), std::string::npos) << log.back();
}

// By default a list beats the archive's own FILE_ID.DIZ, and --descriptions turns that round; a
// file the first source does not describe, such as OTHER.TXT, still gets its text from the next.
// In FILES.BBS the size and date are dropped and a line starting with a bar continues the one
// before. UTF-8 C3 A9 becomes the DOS byte 82h. With no source at all the text is a question mark,
// or the --default.
INSTANTIATE_TEST_SUITE_P(
    Table, DescriptionSources,
    testing::Values(
        SourceCase{
            "FilesBbs",
            {{"GAME.ZIP", "zip bytes"},
             {"TOOLS.TXT", "text"},
             {"FILES.BBS",
              "GAME.ZIP  123  04-05-92  A game\r\n   | of mazes\r\nTOOLS.TXT Disk tools\r\n"}},
            "",
            {{"GAME.ZIP", "A game of mazes"}, {"TOOLS.TXT", "Disk tools"}}},
        SourceCase{"LowerCaseFilesBbsInUtf8",
                   {{"CAFE.TXT", "text"}, {"files.bbs", "cafe.txt Caf\xc3\xa9 menu\n"}},
                   "",
                   {{"CAFE.TXT", "Caf\x82 menu"}}},
        SourceCase{
            "DescriptIonLongName",
            {{"maze game.txt", "text"}, {"DESCRIPT.ION", "\"maze game.txt\" A maze game\r\n"}},
            "",
            {{"MAZEGA~1.TXT", "A maze game"}}},
        SourceCase{"ArchiveDescription",
                   {{"GAME.ZIP", MakeArchive({{"FILE_ID.DIZ", kDiz}, {"GAME.EXE", "x"}})}},
                   "",
                   {{"GAME.ZIP", "A maze game for two players"}}},
        SourceCase{"ListBeforeArchive",
                   {{"GAME.ZIP", MakeArchive({{"FILE_ID.DIZ", kDiz}, {"GAME.EXE", "x"}})},
                    {"FILES.BBS", "GAME.ZIP From the list\r\n"}},
                   "",
                   {{"GAME.ZIP", "From the list"}}},
        SourceCase{"ArchiveBeforeListByOrder",
                   {{"GAME.ZIP", MakeArchive({{"FILE_ID.DIZ", kDiz}, {"GAME.EXE", "x"}})},
                    {"OTHER.TXT", "text"},
                    {"FILES.BBS", "GAME.ZIP From the list\r\nOTHER.TXT Listed\r\n"}},
                   "--descriptions file_id.diz,files.bbs",
                   {{"GAME.ZIP", "A maze game for two players"}, {"OTHER.TXT", "Listed"}}},
        SourceCase{"NoneFound", {{"PLAIN.TXT", "text"}}, "", {{"PLAIN.TXT", "?"}}},
        SourceCase{"GivenDefault",
                   {{"PLAIN.TXT", "text"}},
                   "--default 'From the 1993 disc'",
                   {{"PLAIN.TXT", "From the 1993 disc"}}}),
    CaseName());

TEST(FileCommand, UploaderCreditedOnlyWhenAsked) {
  BoardTree board;
  const fs::path source = board.root / "cdrom";
  fs::create_directory(source);
  WriteFileBytes(source / "ONE.TXT", std::string(2048, 'a'));
  // The name is stored with capitals at the start of its words whatever the option's case. The
  // user's count stays 0, because --uploader alone gives no credit.
  ASSERT_EQ(ExitCode(RunFile(board, source, "--uploader 'john smith'")), 0);
  EXPECT_EQ(board.ReadDatabase().at(0).Uploader.str(), "John Smith");
  EXPECT_EQ(board.ReadUser(1).UploadCount, 0);
  WriteFileBytes(source / "TWO.TXT", std::string(2048, 'b'));
  // The same user in another case is still found. The database grows by one record a run, so the
  // later checks pick records by position: THREE.TXT is at 2 and FOUR.TXT at 3.
  ASSERT_EQ(ExitCode(RunFile(board, source, "--uploader 'JOHN SMITH' --credit")), 0);
  EXPECT_EQ(board.ReadUser(1).UploadCount, 1);
  // Without --uploader: the sysop's record.
  WriteFileBytes(source / "THREE.TXT", "c");
  ASSERT_EQ(ExitCode(RunFile(board, source)), 0);
  EXPECT_EQ(board.ReadDatabase().at(2).Uploader.str(), "Sysop");
  // A name without a record: in the records only, and never credited.
  WriteFileBytes(source / "FOUR.TXT", "d");
  ASSERT_EQ(ExitCode(RunFile(board, source, "--uploader 'Other Board'")), 0);
  EXPECT_EQ(board.ReadDatabase().at(3).Uploader.str(), "Other Board");
  WriteFileBytes(source / "FIVE.TXT", "e");
  // Credit needs a user record to go to. Without one the run ends with code 8 and the file stays
  // in the source.
  const Ran credited = RunFile(board, source, "--uploader 'Other Board' --credit");
  EXPECT_EQ(ExitCode(credited), 8) << credited.out;
  EXPECT_TRUE(fs::exists(source / "FIVE.TXT"));
}

TEST(FileCommand, DuplicatesSubdirectoriesAndSummary) {
  BoardTree board;
  const fs::path source = board.root / "cdrom";
  fs::create_directories(source / "games" / "old");
  // Put in the area without a record, so it is the file there, and not the database, that makes
  // the second OLD.TXT a duplicate.
  WriteFileBytes(board.files / "OLD.TXT", "already on the board");
  WriteFileBytes(source / "OLD.TXT", "again");
  WriteFileBytes(source / "games" / "GAME.TXT", "game");
  WriteFileBytes(source / "games" / "FILES.BBS", "GAME.TXT A game\r\n");
  WriteFileBytes(source / "games" / "old" / "ANCIENT.TXT", "old game");
  // A link is neither followed nor moved; it is the one entry counted as left.
  fs::create_symlink("/etc/passwd", source / "LINK.TXT");
  const Ran ran = RunFile(board, source, "--recursive");
  ASSERT_EQ(ExitCode(ran), 0) << ran.out;
  EXPECT_EQ(Descriptions(board),
            (std::map<std::string, std::string>{{"GAME.TXT", "A game"}, {"ANCIENT.TXT", "?"}}));
  // A duplicate is removed from the source, and the board's copy keeps its bytes.
  EXPECT_FALSE(fs::exists(source / "OLD.TXT"));
  EXPECT_EQ(ReadFileBytes(board.files / "OLD.TXT"), "already on the board");
  // GAME.TXT and ANCIENT.TXT are filed, OLD.TXT is the duplicate and LINK.TXT is left. FILES.BBS
  // is in none of the counts.
  EXPECT_NE(ran.out.find("filed 2, duplicates 1, held 0, left 1\n"), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find("  left: a symbolic link: 1\n"), std::string::npos) << ran.out;
  // Standard error is no terminal: no progress line.
  EXPECT_EQ(ran.out.find('\r'), std::string::npos) << ran.out;
}

TEST(FileCommand, TheSysopsRulesDecideWhatGetsIn) {
  BoardTree board;
  const fs::path source = board.root / "cdrom";
  fs::create_directories(source);
  // Written into the board's root, where Command looks for it before it falls back on the tests'
  // own configuration.
  WriteFileBytes(board.root / "tamberlo.ini",
                 "[scan]\nscanner = none\n[rules]\nnames = *.EXE\nname = delete\n");
  WriteFileBytes(source / "EMPTY.TXT", "");
  WriteFileBytes(source / "TOOL.EXE", "MZ");
  WriteFileBytes(source / "GOOD.TXT", "good");
  const Ran ran = RunFile(board, source);
  ASSERT_EQ(ExitCode(ran), 0) << ran.out;
  // The empty file is held under the default rule, and a held file still gets a record, so it is
  // listed beside the good one.
  EXPECT_EQ(Descriptions(board),
            (std::map<std::string, std::string>{{"EMPTY.TXT", "?"}, {"GOOD.TXT", "?"}}));
  // Deleted means gone from the source without reaching the area. The rule matched the name, since
  // names has *.EXE and name says what to do.
  EXPECT_FALSE(fs::exists(source / "TOOL.EXE"));
  EXPECT_FALSE(fs::exists(board.files / "TOOL.EXE"));
  EXPECT_NE(ran.out.find("filed 1, duplicates 0, held 1, left 0, deleted 1\n"), std::string::npos)
      << ran.out;
}

// The configuration's archive settings reach tamberlo-file as they reach the door.
struct ConfiguredCase {
  std::string name;
  std::string config;  // after a [scan] section that names no scanner
  std::string description;
  // Tells a held file from a filed one where the description cannot, as both kinds have a record.
  uint8_t flags;  // the record's: 0x03 held, 0x01 filed
};

void PrintTo(const ConfiguredCase& c, std::ostream* os) { *os << c.name; }

class ConfiguredArchives : public testing::TestWithParam<ConfiguredCase> {};

TEST_P(ConfiguredArchives, TheConfigurationShapesTheArchivesRecord) {
  const ConfiguredCase& c = GetParam();
  BoardTree board;
  const fs::path source = board.root / "cdrom";
  fs::create_directories(source);
  // The case's text follows the scanner line directly, so it has to open a section of its own or
  // it would be read as part of [scan].
  WriteFileBytes(board.root / "tamberlo.ini", "[scan]\nscanner = none\n" + c.config);
  // The archive maker dates every member 31 March 1992.
  WriteFileBytes(source / "GAME.ZIP",
                 MakeArchive({{"FILE_ID.DIZ", "=====\r\nA maze game\r\n"}, {"GAME.EXE", "x"}}));
  const Ran ran = RunFile(board, source);
  ASSERT_EQ(ExitCode(ran), 0) << ran.out;
  const std::vector<FileListRecord> records = board.ReadDatabase();
  // Stops here if the archive made no record, since the lines below index the first one.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Description.str(), c.description);
  EXPECT_EQ(records[0].FileFlags, c.flags);
}

// Readable text drops the line of equals signs and NotReadable keeps it. The members all carry one
// date in 1992, so the three-day limit is passed whichever of them the rule looks at and whenever
// the test runs.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfiguredArchives,
    testing::Values(
        ConfiguredCase{"Readable", "", "A maze game", 0x01},
        // The member's lines joined as they stand, the rule kept.
        ConfiguredCase{"NotReadable", "[descriptions]\nreadable = no\n", "===== A maze game", 0x01},
        ConfiguredCase{"OlderThanTheRule", "[rules]\nmax_age_days = 3\n", "A maze game", 0x03}),
    CaseName());

TEST(FileCommand, DryRunChangesNothing) {
  BoardTree board;
  const fs::path source = board.root / "cdrom";
  fs::create_directory(source);
  WriteFileBytes(board.files / "OLD.TXT", "already on the board");
  WriteFileBytes(source / "OLD.TXT", "again");
  WriteFileBytes(source / "NEW.TXT", "new");
  WriteFileBytes(source / "FILES.BBS", "NEW.TXT A new file\r\n");
  // Taken after the last file is written, so that any difference comes from the run.
  const auto before = board.Snapshot();
  const Ran ran = RunFile(board, source, "--dry-run");
  ASSERT_EQ(ExitCode(ran), 0) << ran.out;
  auto after = board.Snapshot();
  // The shell's redirection made this file, not the tool; left in, it would make the two snapshots
  // differ.
  after.erase("tool.out");
  EXPECT_EQ(after, before);
  // A dry run names each file with what would happen to it, and its summary says would file in
  // place of filed.
  EXPECT_NE(ran.out.find("filed NEW.TXT A new file\n"), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find("duplicate OLD.TXT\n"), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find("would file 1, duplicates 1"), std::string::npos) << ran.out;
}

TEST(FileCommand, ResultFileAsTheDoorWritesIt) {
  BoardTree board;
  const fs::path source = board.root / "cdrom";
  fs::create_directory(source);
  WriteFileBytes(source / "NEW.TXT", "new");
  const fs::path result = board.root / "result.json";
  // The exit code comes first, then the file's text is searched for the name and the outcome; the
  // rest of its layout is not checked here.
  ASSERT_EQ(ExitCode(RunFile(board, source, "--result " + Quoted(result.string()))), 0);
  const std::string json = ReadFileBytes(result);
  EXPECT_NE(json.find("\"NEW.TXT\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"filed\""), std::string::npos) << json;
}

// The area as the source, or inside the source of a recursive run: each of its files
// would be its own duplicate, and deleted; the board's own files would be filed.
TEST(FileCommand, TheAreaIsNeverItsOwnSource) {
  BoardTree board;
  WriteFileBytes(board.files / "KEPT.TXT", "on the board");
  // The source is the area itself. Code 9 and the untouched file show that the run stops before it
  // treats KEPT.TXT as its own duplicate.
  const Ran same = RunFile(board, board.files);
  EXPECT_EQ(ExitCode(same), 9) << same.out;
  EXPECT_EQ(ReadFileBytes(board.files / "KEPT.TXT"), "on the board");
  // Above the board: its area, USER.LST and SYSOP.LOG are not entered.
  fs::remove_all(board.root / "b");
  WriteFileBytes(board.root / "NEW.TXT", "new");
  const Ran above = RunFile(board, board.root, "--recursive");
  EXPECT_EQ(ExitCode(above), 0) << above.out;
  EXPECT_EQ(ReadFileBytes(board.files / "KEPT.TXT"), "on the board");
  // The run's own output, standing in the board's directory, is filed too.
  EXPECT_EQ(Descriptions(board),
            (std::map<std::string, std::string>{{"NEW.TXT", "?"}, {"TOOL.OUT", "?"}}));
  EXPECT_TRUE(fs::exists(board.UserFile()));
  EXPECT_TRUE(fs::exists(board.SysopLog()));
}

TEST(FileCommand, AWrongCommandLineIsAUsageError) {
  BoardTree board;
  // An unknown option, an unknown description source, and an option whose value is left out. The
  // cdrom directory is not created, as none of these runs should get far enough to need it.
  for (const char* options : {"--bogus", "--descriptions readme", "--uploader"}) {
    const Ran ran = RunFile(board, board.root / "cdrom", options);
    EXPECT_EQ(ExitCode(ran), 12) << options << ran.out;
  }
}

// The source of the runs killed and run again: files enough for several batches.
constexpr int kKilledFiles = 150;

std::string Numbered(int n) {
  return Cat(std::string("F"), std::to_string(n), std::string(".TXT"));
}

// Makes files numbered from first, with a FILES.BBS that describes each. A different first gives a
// second collection whose names do not overlap.
void MakeCollection(const fs::path& source, int files, int first = 0) {
  fs::create_directories(source);
  std::string list;
  for (int n = first; n < first + files; ++n) {
    const std::string name = Numbered(n);
    // The length carries the number: F5.TXT has 105 bytes and F150.TXT has 250. A file filed under
    // another's name is therefore noticed.
    WriteFileBytes(source / name, std::string(100 + n, 'x'));
    list += Cat(name, std::string(" File number "), std::to_string(n), std::string("\r\n"));
  }
  WriteFileBytes(source / "FILES.BBS", list);
}

std::vector<FileListRecord> Records(const fs::path& database) {
  const std::string bytes = ReadFileBytes(database);
  std::vector<FileListRecord> records;
  // A last piece shorter than a record is not decoded, so no read goes past the end of the bytes.
  for (size_t at = 0; at + kFileListRecordSize <= bytes.size(); at += kFileListRecordSize) {
    records.push_back(DecodeFileListRecord(reinterpret_cast<const uint8_t*>(bytes.data() + at)));
  }
  return records;
}

// Every file of the collection (numbered from first) in the area once, with its one
// record and description.
void ExpectFiledOnce(const fs::path& area, const fs::path& database, const fs::path& source,
                     int files, int first = 0) {
  // A multiset keeps repeats, so a file recorded twice shows up in both the total and the count of
  // its name.
  std::multiset<std::string> names;
  for (const FileListRecord& record : Records(database)) {
    names.insert(record.FileName.str());
    // The number is cut from the name: in F150.TXT the dot is at 4, so three characters from 1 on
    // give 150, and the description has to be File number 150.
    EXPECT_EQ(
        record.Description.str(),
        "File number " + record.FileName.str().substr(1, record.FileName.str().find('.') - 1));
  }
  // With the total right and each expected name found once below, there is no room for a record of
  // any other name.
  EXPECT_EQ(names.size(), static_cast<size_t>(files));
  for (int n = first; n < first + files; ++n) {
    const std::string name = Numbered(n);
    EXPECT_EQ(names.count(name), 1u) << name;
    EXPECT_EQ(ReadFileBytes(area / name), std::string(100 + n, 'x')) << name;
    EXPECT_FALSE(fs::exists(source / name)) << name;
  }
}

// The same check for the area the board was given on the command line.
void ExpectFiledOnce(const BoardTree& board, const fs::path& source, int files) {
  ExpectFiledOnce(board.files, board.Database(), source, files);
}

struct KillCase {
  std::string name;
  // Before or after, then a library call and which of its calls in the run: before rename 70 kills
  // the run as it is about to make its seventieth rename.
  std::string kill_at;
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class KilledAndRunAgain : public testing::TestWithParam<KillCase> {};

// A run killed part way and a plain run after it must together leave what one undisturbed run
// would. FILES.BBS stays in the source, so the second run still has the descriptions.
TEST_P(KilledAndRunAgain, FilesWhatWasNotFiledNothingTwice) {
  BoardTree board;
  const fs::path source = board.root / "cdrom";
  MakeCollection(source, kKilledFiles);
  const Ran killed = RunFile(board, source, "", GetParam().kill_at);
  // Also catches a kill point that was not reached: the run would then end by itself, and the case
  // would prove nothing.
  ASSERT_TRUE(WIFSIGNALED(killed.status)) << killed.out;
  ASSERT_EQ(WTERMSIG(killed.status), SIGKILL);
  // The same command without the kill point, on the tree as the kill left it.
  const Ran again = RunFile(board, source);
  ASSERT_EQ(ExitCode(again), 0) << again.out;
  ExpectFiledOnce(board, source, kKilledFiles);
}

// The numbers fit a collection of 150 files with one rename each, so rename 150 is the last move.
// If kKilledFiles changes, these have to change with it.
INSTANTIATE_TEST_SUITE_P(Table, KilledAndRunAgain,
                         testing::Values(KillCase{"BeforeTheFirstMove", "before rename 1"},
                                         KillCase{"AfterTheFirstMove", "after rename 1"},
                                         KillCase{"BeforeAMoveOfTheSecondBatch",
                                                  "before rename 70"},
                                         KillCase{"AfterAMoveOfTheSecondBatch", "after rename 70"},
                                         KillCase{"BeforeTheLastMove", "before rename 150"},
                                         KillCase{"BeforeAWrite", "before pwrite 40"},
                                         KillCase{"AfterAWrite", "after pwrite 41"}),
                         CaseName());

TEST(FileCommand, TwoRunsIntoOneAreaAtOnce) {
  BoardTree board;
  // Two collections with half their names in common: each name is filed once, from
  // one of them, and is the other's duplicate.
  const fs::path first = board.root / "first";
  const fs::path second = board.root / "second";
  MakeCollection(first, 200);
  fs::create_directories(second);
  std::string list;
  // F100 to F299, against F0 to F199 in the first collection: 100 names are shared and 300 are
  // different.
  for (int n = 100; n < 300; ++n) {
    const std::string name = Numbered(n);
    // A shared name has the same bytes and description in both collections, so the final check
    // holds whichever run files it.
    WriteFileBytes(second / name, std::string(100 + n, 'x'));
    list += Cat(name, std::string(" File number "), std::to_string(n), std::string("\r\n"));
  }
  WriteFileBytes(second / "FILES.BBS", list);
  // Both wait for the database's lock at their first file, then file at once.
  HeldLock database(board.Database());
  ASSERT_TRUE(database.held());
  // Written by both threads and read by the loop below, so it has to be atomic. It lets the loop
  // stop when a run ends early and would not come to wait for the lock.
  std::atomic<int> ended = 0;
  Ran first_ran, second_ran;
  std::thread first_run([&] {
    // Each thread fills its own result and writes its own output file, and the results are read
    // after the joins.
    first_ran = RunFile(board, first, "", "", "first.out");
    ++ended;
  });
  std::thread second_run([&] {
    second_ran = RunFile(board, second, "", "", "second.out");
    ++ended;
  });
  // Looks again a millisecond apart: the pause only paces the looks. The count is the
  // one that ended the looks: a wait made again after a signal leaves the list for a
  // moment, so a second look may miss a run that is waiting.
  int waiters = 0;
  while ((waiters = LockWaiters(board.Database())) < 2 && ended == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // /proc/locks may list a waiting request more than once (seen under load): at least
  // one line a run.
  EXPECT_GE(waiters, 2);
  // Both runs are blocked until this, so it has to come before the joins. The check above is an
  // EXPECT because an ASSERT would leave the test with two threads unjoined, which ends the whole
  // program.
  database.Release();
  first_run.join();
  second_run.join();
  ASSERT_EQ(ExitCode(first_ran), 0) << first_ran.out;
  ASSERT_EQ(ExitCode(second_ran), 0) << second_ran.out;
  fs::remove(board.root / "first.out");
  fs::remove(board.root / "second.out");
  // The source given does not exist, so the check that the files left it passes trivially. The two
  // sources are looked at below instead.
  ExpectFiledOnce(board, board.root / "none", 300);
  // F150 is in both collections: one run moved it into the area and the other removed its copy as
  // a duplicate.
  EXPECT_FALSE(fs::exists(first / "F150.TXT"));
  EXPECT_FALSE(fs::exists(second / "F150.TXT"));
}

// An area of the board beside the one given, with an empty database.
fs::path MakeArea(const fs::path& dir, const std::string& database = "FILES.DAT") {
  fs::create_directories(dir);
  // No bytes means no records, but the file has to exist: a map that names a missing database is
  // refused.
  WriteFileBytes(dir / database, "");
  return dir;
}

TEST(FileCommand, AMapFilesEachSubdirectoryIntoItsArea) {
  BoardTree board;
  const fs::path source = board.root / "cdrom";
  const fs::path games = MakeArea(board.files / "games");
  const fs::path utils = MakeArea(board.root / "utils", "UTILS.DAT");
  // The spelling differs from the map's on purpose: Games against GAMES here and UTILS against
  // utils below, so the match must ignore case.
  fs::create_directories(source / "Games" / "ARCADE");
  fs::create_directories(source / "UTILS");
  fs::create_directories(source / "MISC");
  WriteFileBytes(source / "TOP.TXT", "top");
  WriteFileBytes(source / "Games" / "GAME.TXT", "game");
  WriteFileBytes(source / "Games" / "FILES.BBS", "GAME.TXT A game\r\n");
  WriteFileBytes(source / "Games" / "ARCADE" / "PONG.TXT", "pong");
  WriteFileBytes(source / "UTILS" / "TOOL.TXT", "tool");
  WriteFileBytes(source / "UTILS" / "files.bbs", "TOOL.TXT A tool\r\n");
  WriteFileBytes(source / "MISC" / "ODD.TXT", "odd");
  const fs::path map = board.root / "AREAS.MAP";
  // The line with a semicolon is a comment. A relative area starts from the board's files
  // directory, so games is the one made above; the other line gives a full path and its own
  // database name.
  WriteFileBytes(map,
                 "; the disc's areas\r\nGAMES games\r\nutils " + utils.string() + " UTILS.DAT\r\n");
  // --recursive is not given: the map alone sends the run into the subdirectories.
  const Ran ran = RunFile(board, source, "--map " + Quoted(map.string()));
  ASSERT_EQ(ExitCode(ran), 0) << ran.out;
  auto described = [](const fs::path& database) {
    std::map<std::string, std::string> descriptions;
    for (const FileListRecord& record : Records(database)) {
      descriptions[record.FileName.str()] = record.Description.str();
    }
    return descriptions;
  };
  // A file at the top of the source goes to the area of the command line.
  EXPECT_EQ(described(board.Database()), (std::map<std::string, std::string>{{"TOP.TXT", "?"}}));
  // ARCADE has no line of its own in the map, so PONG.TXT goes with Games, the directory above it.
  EXPECT_EQ(described(games / "FILES.DAT"),
            (std::map<std::string, std::string>{{"GAME.TXT", "A game"}, {"PONG.TXT", "?"}}));
  EXPECT_EQ(described(utils / "UTILS.DAT"),
            (std::map<std::string, std::string>{{"TOOL.TXT", "A tool"}}));
  EXPECT_TRUE(fs::exists(games / "PONG.TXT"));
  EXPECT_TRUE(fs::exists(utils / "TOOL.TXT"));
  // Unmapped: left where it is, and said so.
  EXPECT_TRUE(fs::exists(source / "MISC" / "ODD.TXT"));
  // TOP.TXT, GAME.TXT, PONG.TXT and TOOL.TXT make four, and ODD.TXT is the one left.
  EXPECT_NE(ran.out.find("filed 4, duplicates 0, held 0, left 1\n"), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find("  left: the map names no area for it: 1\n"), std::string::npos)
      << ran.out;
  // Each area's run ends with its totals line.
  int totals = 0;
  for (const std::string& line : board.SysopLogLines()) {
    // Adds 1 for each line that has the text. Three are expected: the command line's area, games
    // and utils.
    totals += line.find(" - Totaling ") != std::string::npos;
  }
  EXPECT_EQ(totals, 3);
}

struct BadMapRunCase {
  std::string name;
  std::string map;  // AREA is the board's root
  std::string said;
};

void PrintTo(const BadMapRunCase& c, std::ostream* os) { *os << c.name; }

class BadMapRuns : public testing::TestWithParam<BadMapRunCase> {};

// The map is checked as a whole first. Two cases have a good line before the bad one, so a run
// that filed line by line would have moved GAME.TXT before it found the error.
TEST_P(BadMapRuns, EndBeforeAnythingIsTouched) {
  BoardTree board;
  const fs::path source = board.root / "cdrom";
  MakeArea(board.files / "games");
  fs::create_directories(source / "GAMES");
  WriteFileBytes(source / "TOP.TXT", "top");
  WriteFileBytes(source / "GAMES" / "GAME.TXT", "game");
  WriteFileBytes(board.root / "AREAS.MAP", GetParam().map);
  const auto before = board.Snapshot();
  // The name is relative and found because the run starts in the board's root; the messages repeat
  // it in that form.
  const Ran ran = RunFile(board, source, "--map AREAS.MAP");
  EXPECT_EQ(ExitCode(ran), 12) << ran.out;
  EXPECT_NE(ran.out.find(GetParam().said), std::string::npos) << ran.out;
  auto after = board.Snapshot();
  // Made by the redirection, so it has no part in the comparison.
  after.erase("tool.out");
  EXPECT_EQ(after, before);
}

// In the last case the area, taken from the files directory, leads back to the source subdirectory
// itself, which would make each file its own duplicate.
INSTANTIATE_TEST_SUITE_P(
    Table, BadMapRuns,
    testing::Values(
        BadMapRunCase{"ABadLine", "GAMES games\nUTILS\n", "AREAS.MAP line 2: too few fields"},
        BadMapRunCase{"NoSuchSubdirectory", "GAMES games\nDOCS games\n",
                      "AREAS.MAP line 2: there is no directory "},
        BadMapRunCase{"NoSuchArea", "GAMES other\n", "AREAS.MAP line 1: there is no area "},
        BadMapRunCase{"NoSuchDatabase", "GAMES games GAMES.DAT\n",
                      "AREAS.MAP line 1: there is no database "},
        BadMapRunCase{"SubdirectoryIsItsArea", "GAMES ../cdrom/GAMES\n",
                      "GAMES is the area or a directory of the "
                      "board's own files"}),
    CaseName());

class KilledMapRunAgain : public testing::TestWithParam<KillCase> {};

TEST_P(KilledMapRunAgain, FilesEachAreaWhole) {
  BoardTree board;
  const fs::path source = board.root / "cdrom";
  const fs::path one = MakeArea(board.files / "one");
  const fs::path two = MakeArea(board.files / "two");
  MakeCollection(source / "ONE", kKilledFiles);
  // Numbered from 150 to 299, so that no name is in both collections and a file in the wrong area
  // is noticed.
  MakeCollection(source / "TWO", kKilledFiles, kKilledFiles);
  WriteFileBytes(board.root / "AREAS.MAP", "ONE one\nTWO two\n");
  const Ran killed = RunFile(board, source, "--map AREAS.MAP", GetParam().kill_at);
  ASSERT_TRUE(WIFSIGNALED(killed.status)) << killed.out;
  ASSERT_EQ(WTERMSIG(killed.status), SIGKILL);
  // The map is given again, and this run has to finish the area the kill interrupted as well as
  // any area not yet begun.
  const Ran again = RunFile(board, source, "--map AREAS.MAP");
  ASSERT_EQ(ExitCode(again), 0) << again.out;
  ExpectFiledOnce(one, one / "FILES.DAT", source / "ONE", kKilledFiles);
  ExpectFiledOnce(two, two / "FILES.DAT", source / "TWO", kKilledFiles, kKilledFiles);
  // The source has no files at its top, so the command line's own area must stay empty.
  EXPECT_TRUE(board.ReadDatabase().empty());
}

// The first area takes renames 1 to 150, so 151 is the second area's first move and 230 its
// eightieth.
INSTANTIATE_TEST_SUITE_P(Table, KilledMapRunAgain,
                         testing::Values(KillCase{"InTheFirstArea", "after rename 70"},
                                         KillCase{"BeforeTheSecondAreasFirstMove",
                                                  "before rename 151"},
                                         KillCase{"InTheSecondArea", "before rename 230"}),
                         CaseName());

}  // namespace
