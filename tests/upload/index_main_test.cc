// tamberlo-index as the sysop runs it: a build, a check, an update after changes by hand,
// and runs killed at each write of the index.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "records/file_list_record.h"
#include "tests/support/archive_maker.h"
#include "tests/support/board_tree.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs tamberlo-index as a process of its own on a temporary board of two areas and judges it by
// its exit code and printed lines. Put adds a file together with its list record, and Run starts
// the program through the shell and reads back what it printed. Runs share one output file and one
// index, so they must follow one another. The quoting used for paths holds only for text without a
// single quote in it.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

struct Ran {
  // False when a signal ended the program, which is how the tests tell a killed run from a
  // finished one; the code is then -1.
  bool exited = false;
  int code = -1;
  std::vector<std::string> lines;  // standard output
};

class IndexMain : public testing::Test {
 protected:
  // The second area names its FILES.DAT after a colon and the first does not, so both ways of
  // writing an area are run.
  IndexMain() {
    for (const char* area : {"files1", "files2"}) {
      fs::create_directories(dir.path / area);
      WriteFileBytes(dir.path / area / "FILES.DAT", "");
    }
    WriteFileBytes(config, "[index]\nareas = " + (dir.path / "files1").string() + " " +
                               (dir.path / "files2").string() + ":" +
                               (dir.path / "files2" / "FILES.DAT").string() +
                               "\nfile = " + index.string() + "\n");
  }
  // The record is appended, so earlier ones stay. Nothing takes a record out again: a test that
  // removes the file leaves it listed, which is what the "missing" lines rest on.
  void Put(const std::string& area, const std::string& name, const std::string& bytes) {
    WriteFileBytes(dir.path / area / name, bytes);
    FileListRecord record;
    record.FileName.Assign(name);
    record.Uploader.Assign("JOHN SMITH");
    record.UploadDate.Assign("04/01/92");
    uint8_t out[kFileListRecordSize] = {};
    EncodeFileListRecord(record, out);
    // The stream is a temporary, closed at the end of the statement, so the record is in the file
    // before the next Run starts.
    std::ofstream(dir.path / area / "FILES.DAT", std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(out), sizeof out);
  }
  // Paths in the lines are shown from the board's directory.
  Ran Run(const std::string& args, const std::string& kill_at = {}) {
    std::string command = "TAMBERLO_CONFIG=" + Quoted(config.string()) + " ";
    if (!kill_at.empty()) {
      // The preload goes in before a sanitizer's runtime, which must be told it may.
      command += "ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" +
                 Quoted(std::string(TAMBERLO_BIN_DIR) + "/libtamberlo_kill_point.so") +
                 " TAMBERLO_KILL_AT=" + Quoted(kill_at) + " ";
    }
    // With exec the program takes the shell's place, so a signal that kills it shows in the
    // status. A shell left waiting could report it as an ordinary exit code, and a killed run
    // would pass for a finished one. The arguments go in unquoted to be split into options, so
    // callers quote their paths. Standard error lands in the same lines.
    command += "exec " + std::string(TAMBERLO_BIN_DIR) + "/tamberlo-index " + args + " >" +
               Quoted((dir.path / "out").string()) + " 2>&1";
    const int status = std::system(command.c_str());
    Ran ran;
    ran.exited = WIFEXITED(status);
    ran.code = ran.exited ? WEXITSTATUS(status) : -1;
    std::ifstream out(dir.path / "out");
    const std::string board = dir.path.string() + "/";
    for (std::string line; std::getline(out, line);) {
      for (size_t at; (at = line.find(board)) != std::string::npos;) line.erase(at, board.size());
      ran.lines.push_back(line);
    }
    return ran;
  }
  // Declared before the two paths, because members are initialized in this order and both are made
  // from it.
  TempDir dir;
  fs::path config = dir.path / "tamberlo.ini";
  fs::path index = dir.path / "CONTENT.IDX";
};

TEST_F(IndexMain, BuildsVerifiesAndUpdates) {
  Put("files1", "GAME.ZIP", MakeArchive({{"GAME.EXE", WordyText(5000, 1)}}));
  Put("files2", "READ.ME", WordyText(300, 2));
  Ran ran = Run("");
  ASSERT_EQ(ran.code, 0) << testing::PrintToString(ran.lines);
  EXPECT_EQ(ran.lines.back().substr(0, 20), "CONTENT.IDX: 2 files");
  ran = Run("--verify");
  EXPECT_EQ(ran.code, 0) << testing::PrintToString(ran.lines);

  // The file goes but its record and its index entry stay, so one removal gives two lines below:
  // "missing" for the list and "gone" for the index.
  fs::remove(dir.path / "files1" / "GAME.ZIP");
  Put("files2", "NEW.TXT", WordyText(300, 3));
  ran = Run("--verify");
  EXPECT_EQ(ran.code, 13);
  ran.lines.pop_back();
  EXPECT_EQ(ran.lines,
            (std::vector<std::string>{"missing files1/GAME.ZIP", "unindexed files2/NEW.TXT",
                                      "gone files1/GAME.ZIP"}));
  ran = Run("--update");
  ASSERT_EQ(ran.code, 0) << testing::PrintToString(ran.lines);
  EXPECT_NE(ran.lines.back().find("1 added, 1 dropped"), std::string::npos) << ran.lines.back();
  ran = Run("--verify");
  // The update dropped the index entry but not the list record, so "missing" stays and "gone" does
  // not. The second line is the closing one.
  EXPECT_EQ(ran.lines.front(), "missing files1/GAME.ZIP");
  EXPECT_EQ(ran.lines.size(), 2u) << testing::PrintToString(ran.lines);
}

TEST_F(IndexMain, OneAreaGivenAndWrongUse) {
  Put("files1", "A.TXT", WordyText(300, 1));
  Ran ran = Run(Quoted((dir.path / "files1").string()) + " --index " +
                Quoted((dir.path / "ONE.IDX").string()));
  ASSERT_EQ(ran.code, 0) << testing::PrintToString(ran.lines);
  EXPECT_EQ(ran.lines.back().substr(0, 15), "ONE.IDX: 1 file");
  // Options that exclude each other give 12, apart from the 13 of a check that finds something
  // amiss.
  EXPECT_EQ(Run("--verify --update").code, 12);
  EXPECT_EQ(Run("--verify").code, 13) << "the configured index is not built";
  WriteFileBytes(index, "not an index");
  EXPECT_EQ(Run("--verify").code, 13);
}

// Killed at each write of the index (and before and after the journal's removal): what
// the next reader finds is the index before or after, or one it knows to build again.
TEST_F(IndexMain, KilledAtEachWriteLeavesAWholeIndex) {
  for (int i = 0; i < 3; ++i)
    Put("files1", std::string("OLD").append(std::to_string(i)).append(".TXT"),
        WordyText(300, static_cast<uint32_t>(i)));
  ASSERT_EQ(Run("").code, 0);
  // The saved index knows only the three OLD files. NEW.ZIP is added after the copy, so every
  // trial starts with exactly one file to index.
  fs::copy_file(index, dir.path / "base.idx");
  Put("files2", "NEW.ZIP", MakeArchive({{"NEW.EXE", WordyText(5000, 9)}}));
  const std::vector<std::string> before = {"unindexed files2/NEW.ZIP"};
  // A run that is not killed has made fewer writes: the points past it are not tried.
  auto killed_at = [&](const std::string& mode, const std::string& kill_at) {
    SCOPED_TRACE(mode + " killed " + kill_at);
    // A journal left by the trial before belongs to that trial's index, so it goes before the
    // saved index is put back.
    fs::remove(dir.path / "CONTENT.IDX-journal");
    fs::copy_file(dir.path / "base.idx", index, fs::copy_options::overwrite_existing);
    const Ran ran = Run(mode, kill_at);
    // The kill point was never reached. The run must then have succeeded, and false tells the loop
    // below to stop.
    if (ran.exited) {
      EXPECT_EQ(ran.code, 0) << testing::PrintToString(ran.lines);
      return false;
    }
    Ran verify = Run("--verify");
    // The old index also fails the check, but with two lines, the unindexed file and the closing
    // one. A single line therefore marks an index that could not be read.
    if (verify.code == 13 && verify.lines.size() == 1) {
      // Damaged or half built: said so, and built again by the next run.
      EXPECT_NE(verify.lines[0].find("damaged or not built"), std::string::npos) << verify.lines[0];
    } else {
      // Without the closing line, nothing left means the new index and the one unindexed file
      // means the old. Any other line would mean a mixture.
      verify.lines.pop_back();
      EXPECT_TRUE(verify.lines.empty() || verify.lines == before)
          << testing::PrintToString(verify.lines);
    }
    EXPECT_EQ(Run("--update").code, 0);
    EXPECT_EQ(Run("--verify").code, 0);
    return true;
  };
  int killed = 0;
  for (const std::string mode : {"--update", ""}) {
    // The number of writes is not known beforehand, so n rises until a run finishes unkilled. With
    // five writes, n from 1 to 5 kills both before and after, adding 10, and n = 6 ends the loop.
    for (int n = 1;; ++n) {
      if (!killed_at(mode, "before pwrite " + std::to_string(n))) break;
      killed += 1 + killed_at(mode, "after pwrite " + std::to_string(n));
      ASSERT_LT(n, 1000) << "a run that never ends";
    }
    for (const char* when : {"before", "after"})
      killed += killed_at(mode, std::string(when) + " unlink 1 CONTENT.IDX-journal");
  }
  // If the preload never killed anything, every run would exit with 0 and the checks after a kill
  // would be skipped unnoticed. This count makes that fail.
  EXPECT_GT(killed, 10);
}

}  // namespace
