// Slips in the board's configuration of the door, end to end: an upload directory that is
// the destination itself ends the run before any file is touched, and a directory
// parameter without its closing separator is taken as the directory it names.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/process/exit_code.h"
#include "tests/support/e2e_run.h"

namespace {

namespace fs = std::filesystem;

struct SameDirCase {
  const char* name;
  // Gives the two directory parameters; false when the case cannot be made here.
  std::function<bool(BoardTree& board, CommandLine& line)> make;
};

void PrintTo(const SameDirCase& c, std::ostream* os) { *os << c.name; }

// Undoes a bind mount made at dir, if any, when the test ends.
struct Unmount {
  fs::path dir;
  ~Unmount() { umount2(dir.c_str(), MNT_DETACH); }
};

std::string Slash(const fs::path& dir) { return dir.string() + "/"; }

// The area's database in the upload directory too, as a sysop who made this slip has it.
void DatabaseInUploads(BoardTree& board) { WriteFileBytes(board.upload / "FILES.DAT", ""); }

const SameDirCase kSameDirCases[] = {
    {"AsWritten",
     [](BoardTree& board, CommandLine& line) {
       DatabaseInUploads(board);
       line.params[2] = Slash(board.upload);
       return true;
     }},
    {"WithADot",
     [](BoardTree& board, CommandLine& line) {
       line.params[1] = Slash(board.files / ".");
       WriteFileBytes(board.files / "ONE.ZIP", "one");
       return true;
     }},
    {"InAnotherCase",
     [](BoardTree& board, CommandLine& line) {
       DatabaseInUploads(board);
       line.params[2] = Slash(board.root / "UPLOAD");
       return true;
     }},
    {"ThroughASymlink",
     [](BoardTree& board, CommandLine& line) {
       DatabaseInUploads(board);
       fs::create_directory_symlink(board.upload, board.root / "area");
       line.params[2] = Slash(board.root / "area");
       return true;
     }},
    {"ThroughABindMount",
     [](BoardTree& board, CommandLine& line) {
       DatabaseInUploads(board);
       fs::path bound = board.root / "bound";
       fs::create_directory(bound);
       if (geteuid() != 0 ||
           mount(board.upload.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0)
         return false;
       line.params[2] = Slash(bound);
       return true;
     }},
};

class SameDirectory : public testing::TestWithParam<SameDirCase> {};

TEST_P(SameDirectory, EndsWithItsCodeAndTouchesNoFile) {
  BoardTree board;
  Unmount unmount{board.root / "bound"};
  for (const char* name : {"ONE.ZIP", "TWO.ZIP"}) WriteFileBytes(board.upload / name, name);
  CommandLine line = board.Line();
  if (!GetParam().make(board, line)) GTEST_SKIP() << "a bind mount needs root";
  const auto before = board.Snapshot();
  e2e::RunSpec spec = e2e::BoardRun(board);
  spec.args = e2e::Parameters(line);

  const e2e::RunResult run = e2e::Run(spec);

  EXPECT_EQ(run.exit_code, ExitStatus(ExitCode::kSameDirectory));
  EXPECT_EQ(run.out, e2e::Cat(e2e::kStartUp, "Tamberlo: parameter 1 (the upload directory, ",
                              line[1], ") and parameter 2 (the destination directory, ", line[2],
                              ") are one directory; nothing filed.\r\n"));
  EXPECT_EQ(run.line, "");
  EXPECT_EQ(board.Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, SameDirectory, testing::ValuesIn(kSameDirCases),
                         [](const testing::TestParamInfo<SameDirCase>& info) {
                           return std::string(info.param.name);
                         });

struct NoSeparatorCase {
  const char* name;
  int parameter;
};

void PrintTo(const NoSeparatorCase& c, std::ostream* os) { *os << c.name; }

class WithoutSeparator : public testing::TestWithParam<NoSeparatorCase> {};

// The sysop's own file beside the upload directory starts with its name: it is no upload.
TEST_P(WithoutSeparator, NamesTheDirectory) {
  BoardTree board;
  WriteFileBytes(board.upload / "ONE.ZIP", "one");
  WriteFileBytes(board.root / "UPLOADS.TXT", "the sysop's notes");
  CommandLine line = board.Line();
  std::string& parameter = line.params[GetParam().parameter];
  parameter.pop_back();
  e2e::RunSpec spec = e2e::BoardRun(board);
  spec.args = e2e::Parameters(line);

  const e2e::RunResult run = e2e::Run(spec);

  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(e2e::FilesIn(board.upload), std::vector<std::string>{});
  EXPECT_EQ(e2e::FilesIn(board.files), (std::vector<std::string>{"FILES.DAT", "ONE.ZIP"}));
  EXPECT_EQ(e2e::RecordNames(board), std::vector<std::string>{"ONE.ZIP"});
  EXPECT_EQ(ReadFileBytes(board.root / "UPLOADS.TXT"), "the sysop's notes");
  EXPECT_EQ(board.ReadUser(1).UploadCount, 1);
  EXPECT_EQ(board.SysopLogLines().size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Parameters, WithoutSeparator,
                         testing::Values(NoSeparatorCase{"Upload", 1},
                                         NoSeparatorCase{"Destination", 2},
                                         NoSeparatorCase{"UserFile", 3},
                                         NoSeparatorCase{"Logs", 8}),
                         [](const testing::TestParamInfo<NoSeparatorCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
