// tamberlo-check as a board's upload hook runs it: a table of files, each with the exit
// code, the reason and the description file it gives.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "tests/support/archive_maker.h"
#include "tests/support/board_tree.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Puts single quotes round a path so that the shell takes it as one word. Nothing in the text is
// escaped, so it must hold no single quote itself.
std::string Quoted(const std::string& text) {
  std::string quoted(1, '\'');
  quoted += text;
  quoted += '\'';
  return quoted;
}

// One row of the table. The description is compared only when describe is true; without the option
// the file must keep what it held before.
struct CheckCase {
  std::string name;
  std::function<void(const fs::path& upload)> make;  // makes the upload at the path
  // The shell takes an assignment in front of a command as a variable of that command alone, so
  // one row's setting does not reach the next.
  std::string env;                                   // put before the command, "ARCTEST=OFF"
  bool describe;                                     // --description-file
  int exit_code;
  std::string reason;
  std::string description;  // the description file's contents
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// Two lines on purpose: the description file is to hold them joined by one space, as a single
// line.
const std::string kDiz = "A maze game\r\nfor two players\r\n";

// The description and the program are separate members, so a row can damage GAME.EXE and still
// expect the description to be read from FILE_ID.DIZ.
std::string GoodZip() {
  return MakeArchive({{"FILE_ID.DIZ", kDiz}, {"GAME.EXE", WordyText(4000, 1)}});
}

class CheckCommand : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckCommand, ExitCodeReasonAndDescription) {
  const CheckCase& c = GetParam();
  TempDir dir;
  const fs::path upload = dir.path / "upload" / "GAME.ZIP";
  fs::create_directory(dir.path / "upload");
  c.make(upload);
  const fs::path description = dir.path / "desc.txt";
  // Filled beforehand, so that a row expecting an empty description proves that the command
  // emptied the file, and a row without the option proves that it left it alone.
  WriteFileBytes(description, "left by an earlier upload");
  std::string command = c.env + " " + std::string(TAMBERLO_BIN_DIR) + "/tamberlo-check ";
  if (c.describe) command += "--description-file " + Quoted(description.string()) + " ";
  // Only standard output goes to the file, so the reason has to be printed there, as its one line.
  command += Quoted(upload.string()) + " >" + Quoted((dir.path / "out").string());
  // std::system gives a wait status and not the exit code; WIFEXITED has to hold before
  // WEXITSTATUS means anything.
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), c.exit_code);
  EXPECT_EQ(ReadFileBytes(dir.path / "out"), c.reason + "\n");
  EXPECT_EQ(ReadFileBytes(description), c.describe ? c.description : "left by an earlier upload");
  // Nothing filed, moved or deleted.
  if (c.name != "Missing") {
    // symlink_status does not follow a link, so the SymbolicLink row asks whether the link itself
    // is still there, whatever it points to.
    EXPECT_TRUE(fs::exists(fs::symlink_status(upload)));
  }
}

// The exit codes the rows pin down: 0 for a file that may pass, tested or not, 1 for something
// that is no regular file, 2 for a file that is not there and 3 for an archive that failed its
// test. A failed archive still gives its description.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckCommand,
    testing::Values(
        CheckCase{"PlainFile", [](const fs::path& p) { WriteFileBytes(p, "just text\n"); }, "",
                  true, 0, "no archive", ""},
        CheckCase{"SoundArchive", [](const fs::path& p) { WriteFileBytes(p, GoodZip()); }, "", true,
                  0, "it passed its archive test", "A maze game for two players\r\n"},
        CheckCase{"SoundArchiveNotDescribed",
                  [](const fs::path& p) { WriteFileBytes(p, GoodZip()); }, "", false, 0,
                  "it passed its archive test", ""},
        CheckCase{
            "DamagedArchive",
            [](const fs::path& p) { WriteFileBytes(p, FlipMemberByte(GoodZip(), "GAME.EXE")); }, "",
            true, 3, "it failed its archive test", "A maze game for two players\r\n"},
        CheckCase{
            "DamagedArchiveTestOff",
            [](const fs::path& p) { WriteFileBytes(p, FlipMemberByte(GoodZip(), "GAME.EXE")); },
            "ARCTEST=OFF", true, 0, "an archive, not tested", "A maze game for two players\r\n"},
        CheckCase{"ArchiveWithoutDescription",
                  [](const fs::path& p) {
                    // Sound, but without a FILE_ID.DIZ: the earlier description must be cleared
                    // and not kept for this upload.
                    WriteFileBytes(p, MakeArchive({{"A.TXT", "a"}}));
                  },
                  "", true, 0, "it passed its archive test", ""},
        CheckCase{"Missing", [](const fs::path&) {}, "", true, 2, "no such file", ""},
        CheckCase{"Directory", [](const fs::path& p) { fs::create_directory(p); }, "", true, 1,
                  "not a regular file: a directory", ""},
        CheckCase{"SymbolicLink", [](const fs::path& p) { fs::create_symlink("/etc/passwd", p); },
                  "", true, 1, "not a regular file: a symbolic link", ""}),
    CaseName());

// No file, an unknown option and two files all give 2, the code a missing file gives too, so a
// hook never takes a wrong call for a passed or failed archive.
TEST(CheckCommandLine, AWrongCommandLineCouldNotBeChecked) {
  for (const char* arguments : {"", "--bogus x", "a b"}) {
    // The arguments go in unquoted, so the shell splits "a b" into two parameters.
    const std::string command =
        std::string(TAMBERLO_BIN_DIR) + "/tamberlo-check " + arguments + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << arguments;
    EXPECT_EQ(WEXITSTATUS(status), 2) << arguments;
  }
}

}  // namespace
