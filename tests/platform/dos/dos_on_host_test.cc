// The DOS layer on RealFileSystem, on a temporary directory: what only the host's own
// calls show (its spelling of names, its locks between processes).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "platform/dos/dos.h"
#include "platform/dos/record_file.h"
#include "platform/dos/text_appender.h"
#include "platform/fs/real_file_system.h"
#include "records/file_list_record.h"
#include "tests/support/temp_dir.h"

namespace {

// Holds no Dos: each test makes its own once its first files or directories are in place, and the
// forked children below make theirs after the fork.
class DosOnHostTest : public testing::Test {
 protected:
  std::string Path(std::string_view name) const { return (dir_.path / name).string(); }
  // Goes past the DOS layer, so to an open Dos this is a change made by someone else. The stream
  // is a temporary, closed at the end of its statement, so the data can be read at once; binary
  // mode keeps "\r\n" and "\x1A" as given.
  void Write(std::string_view name, std::string_view data) {
    std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
    std::ofstream(Path(name), std::ios::binary) << data;
  }
  // A missing file reads as an empty string.
  std::string Read(std::string_view name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  TempDir dir_;
  RealFileSystem fs_;
};

TEST_F(DosOnHostTest, DosLayerOnTheHost) {
  Write("upload/Foo.Zip", "12345");
  Write("upload/long file name.zip", "x");
  Write("files/old.zip", "o");
  Write("work/b/beta.log", "line\r\n");
  Dos dos(fs_);
  ASSERT_EQ(dos.ChangeDir(Path("work")), kDosOk);
  EXPECT_EQ(dos.Map("B\\BETA.LOG").host_path, Path("work/b/beta.log"));
  const std::string upload = UpperAscii(Path("upload/"));
  // The temporary directory's own spelling is resolved too.
  EXPECT_EQ(dos.Map(upload + "FOO.ZIP").host_path, Path("upload/Foo.Zip"));
  uint32_t size;
  EXPECT_EQ(DosFileSize(dos, upload + "FOO.ZIP", &size), kDosOk);
  EXPECT_EQ(size, 5u);
  // The alias becomes the file's real name on the host, as "long file name.zip" has no DOS form.
  // Foo.Zip, moved below, keeps its host spelling instead.
  EXPECT_EQ(DosRename(dos, upload + "LONGFI~1.ZIP", Path("files/LONGFI~1.ZIP")), kDosOk);
  EXPECT_EQ(Read("files/LONGFI~1.ZIP"), "x");
  // A host that tells case apart would see no clash between OLD.ZIP and old.zip; the DOS layer
  // must. The next rename shows that the refused one left its source in place.
  EXPECT_EQ(DosRename(dos, upload + "FOO.ZIP", Path("files/OLD.ZIP")), kDosAccessDenied);
  EXPECT_EQ(DosRename(dos, upload + "FOO.ZIP", Path("files/FOO.ZIP")), kDosOk);
  EXPECT_EQ(Read("files/Foo.Zip"), "12345");
  EXPECT_TRUE(DosFileExists(dos, Path("files/FOO.ZIP")));
  EXPECT_EQ(DosDelete(dos, Path("files/OLD.ZIP")), kDosOk);
  EXPECT_FALSE(std::filesystem::exists(Path("files/old.zip")));
  EXPECT_FALSE(DosFileExists(dos, Path("files/OLD.ZIP")));
}

TEST_F(DosOnHostTest, AppendsOfTwoHandlesNeverOverwrite) {
  Write("f.dat", "AAAAxx");
  Dos dos(fs_);
  RecordFile first(dos, 4);
  RecordFile second(dos, 4);
  ASSERT_EQ(first.Open(Path("F.DAT")), kDosOk);
  ASSERT_EQ(second.Open(Path("F.DAT")), kDosOk);
  const uint8_t b[4] = {'B', 'B', 'B', 'B'};
  const uint8_t c[4] = {'C', 'C', 'C', 'C'};
  // Six bytes hold one whole record of four and a torn one, so the first append goes to offset 4,
  // over "xx". The second handle was opened before that, and would overwrite "BBBB" if it went by
  // the size it saw then.
  ASSERT_EQ(first.Append(b), kDosOk);
  ASSERT_EQ(second.Append(c), kDosOk);
  ASSERT_EQ(first.Append(b), kDosOk);
  EXPECT_EQ(Read("f.dat"), "AAAABBBBCCCCBBBB");
  TextAppender log(dos);
  // The end-of-file mark is dropped and the unfinished line "x" is ended before the new line is
  // written.
  Write("sysop.log", "x\x1A");
  ASSERT_EQ(log.Open(Path("SYSOP.LOG")), kDosOk);
  ASSERT_EQ(log.WriteLine("line"), kDosOk);
  EXPECT_EQ(Read("sysop.log"), "x\r\nline\r\n");
}

// Several processes append to one database and one log at once, as board nodes do. They
// all open the files before any writes: a line half-way into the log as a node opens it
// is the text appender's own test.
TEST_F(DosOnHostTest, ConcurrentAppendsOfProcessesNeverOverwrite) {
  constexpr int kProcesses = 4;
  constexpr int kRecords = 200;
  constexpr int kSize = kFileListRecordSize;
  Write("files.dat", std::string(kSize, '-'));
  Write("sysop.log", "");
  int opened[2], go[2];
  // The two pipes hold every child at the start: each reports on one that it has opened its files,
  // then waits for a byte on the other. Both must exist before the first fork to be inherited.
  ASSERT_EQ(pipe(opened), 0);
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Made after the fork so that the processes share no file handles: inherited ones would
      // share a file position.
      RealFileSystem fs;
      Dos dos(fs);
      RecordFile file(dos, kSize);
      TextAppender log(dos);
      bool ok = file.Open(Path("FILES.DAT")) == kDosOk && log.Open(Path("SYSOP.LOG")) == kDosOk;
      char byte = 0;
      // Told even after a failed open, so the test never waits for it.
      const bool told = write(opened[1], &byte, 1) == 1;
      ok = ok && told && read(go[0], &byte, 1) == 1;
      std::vector<uint8_t> record(kSize, static_cast<uint8_t>('A' + p));
      for (int i = 0; ok && i < kRecords; ++i) {
        ok = file.Append(record.data()) == kDosOk &&
             log.WriteLine(std::string(60, static_cast<char>('A' + p))) == kDosOk;
      }
      // The exit status carries the verdict, since a failed check in a child would not reach the
      // parent's test. _exit keeps the child from running the rest of the test and the exit
      // handlers.
      _exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  char byte = 0;
  for (int p = 0; p < kProcesses; ++p) ASSERT_EQ(read(opened[0], &byte, 1), 1);
  const std::string all_go(kProcesses, 'g');
  ASSERT_EQ(write(go[1], all_go.data(), all_go.size()), kProcesses);
  // The children hold their own copies of these ends, so bytes not read yet are not lost.
  for (int fd : {opened[0], opened[1], go[0], go[1]}) close(fd);
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string data = Read("files.dat");
  // The first record plus 4 * 200 appended ones: 801 in all. A lost or overwritten append leaves
  // the file short.
  ASSERT_EQ(data.size(), static_cast<size_t>(kSize) * (1 + kProcesses * kRecords));
  std::map<char, int> counts;
  for (size_t at = kSize; at < data.size(); at += kSize) {
    std::string record = data.substr(at, kSize);
    // Mixed letters would mean that two processes wrote into one record.
    EXPECT_EQ(record, std::string(kSize, record[0]));
    ++counts[record[0]];
  }
  for (int p = 0; p < kProcesses; ++p) EXPECT_EQ(counts[static_cast<char>('A' + p)], kRecords);
  std::string log = Read("sysop.log");
  // A line is 60 letters and "\r\n", 62 bytes.
  ASSERT_EQ(log.size(), 62u * kProcesses * kRecords);
  for (size_t at = 0; at < log.size(); at += 62) {
    EXPECT_EQ(log.substr(at, 62), std::string(60, log[at]) + "\r\n");
  }
}

// A watched directory's index follows what other processes do in it.
TEST_F(DosOnHostTest, FileExistsFollowsWhatOthersDoInAWatchedDirectory) {
  std::filesystem::create_directory(Path("area"));
  Dos dos(fs_);
  // This lookup must come before the file is written: the index then exists without c.zip, and the
  // next answer has to come from noticing the change.
  EXPECT_FALSE(DosFileExists(dos, Path("area/C.ZIP")));
  Write("area/c.zip", "x");
  EXPECT_TRUE(DosFileExists(dos, Path("area/C.ZIP")));
  std::filesystem::remove(Path("area/c.zip"));
  EXPECT_FALSE(DosFileExists(dos, Path("area/C.ZIP")));
}

}  // namespace
