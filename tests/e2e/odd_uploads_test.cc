// Entries of the upload directory that are no regular file (a symbolic link, a directory,
// a fifo, a socket, a device), and uploads that change under the run: none is filed,
// moved, followed or credited; each stays where it is with one SYSOP.LOG line saying so,
// and the run files the rest.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/e2e_run.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kMatching = "Matching upload with log...";

std::string LeftLine(const std::string& name, const std::string& why) {
  return e2e::Cat(" - Tamberlo left ", name, " in the upload directory: ", why);
}

std::string FiledLine(const std::string& name, int kilobytes) {
  return e2e::Cat(" - Tamberlo uploaded \"", name, "\" = ", std::to_string(kilobytes), "K");
}

bool Holds(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

void MakeSocket(const fs::path& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);
}

struct OddEntry {
  std::string name;  // as the DOS side shows it
  std::string why;
  std::function<bool(const BoardTree&)> make;  // false: cannot be made here
};

const std::vector<OddEntry> kOddEntries = {
    {"PASSWD.ZIP", "a symbolic link",
     [](const BoardTree& b) {
       fs::create_symlink("/etc/passwd", b.upload / "PASSWD.ZIP");
       return true;
     }},
    {"INSIDE.ZIP", "a symbolic link",
     [](const BoardTree& b) {
       WriteFileBytes(b.root / "inside.zip", std::string(700, 'i'));
       fs::create_symlink(b.root / "inside.zip", b.upload / "INSIDE.ZIP");
       return true;
     }},
    {"DIRLINK", "a symbolic link",
     [](const BoardTree& b) {
       fs::create_directory_symlink(b.users, b.upload / "DIRLINK");
       return true;
     }},
    {"DANGLING.ZIP", "a symbolic link",
     [](const BoardTree& b) {
       fs::create_symlink(b.root / "gone", b.upload / "DANGLING.ZIP");
       return true;
     }},
    {"SUBDIR", "a directory",
     [](const BoardTree& b) {
       fs::create_directory(b.upload / "SUBDIR");
       WriteFileBytes(b.upload / "SUBDIR" / "IN.ZIP", "in a directory");
       return true;
     }},
    {"FIFO.ZIP", "a fifo",
     [](const BoardTree& b) { return mkfifo((b.upload / "FIFO.ZIP").c_str(), 0644) == 0; }},
    {"SOCKET.ZIP", "a socket",
     [](const BoardTree& b) {
       MakeSocket(b.upload / "SOCKET.ZIP");
       return true;
     }},
    {"NULL.ZIP", "a device",
     [](const BoardTree& b) {
       return mknod((b.upload / "NULL.ZIP").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
     }},
    {"CTRL_~1.ZIP", "a symbolic link",
     [](const BoardTree& b) {
       fs::create_symlink("/etc/passwd", b.upload / "ctrl\x01.zip");
       return true;
     }},
    {"HIDDEN~1", "a symbolic link",
     [](const BoardTree& b) {
       fs::create_symlink("/etc/passwd", b.upload / ".hidden");
       return true;
     }},
};

// Every odd entry beside two plain uploads.
TEST(OddUploads, AreLeftWhereTheyAreWithALineEachAndTheRestIsFiled) {
  BoardTree board;
  board.AddUpload("FIRST.ZIP", 1000);
  board.AddUpload("ZLAST.ZIP", 3000);
  // A hidden regular file is not seen, as DOS would not show it: it stays, unnamed.
  board.AddUpload(".profile", 100);
  std::vector<OddEntry> made;
  std::map<std::string, fs::file_status> before;
  for (const OddEntry& entry : kOddEntries) {
    if (entry.make(board)) made.push_back(entry);
  }
  for (const auto& entry : fs::directory_iterator(board.upload)) {
    before[entry.path().filename().string()] = entry.symlink_status();
  }

  e2e::RunResult run = e2e::Run(e2e::BoardRun(board));

  ASSERT_FALSE(run.hung) << run.out;
  EXPECT_EQ(run.exit_code, 0) << run.out;
  std::vector<std::string> lines = board.SysopLogLines();
  for (const OddEntry& entry : made) {
    SCOPED_TRACE(entry.name);
    EXPECT_TRUE(Holds(lines, LeftLine(entry.name, entry.why))) << ReadFileBytes(board.SysopLog());
    EXPECT_FALSE(fs::exists(fs::symlink_status(board.files / entry.name)));
  }
  // Each stays as it was, of the same kind; only the plain uploads went.
  std::map<std::string, fs::file_status> after;
  for (const auto& entry : fs::directory_iterator(board.upload)) {
    after[entry.path().filename().string()] = entry.symlink_status();
  }
  before.erase("FIRST.ZIP");
  before.erase("ZLAST.ZIP");
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [name, status] : before) {
    ASSERT_EQ(after.count(name), 1u) << name;
    EXPECT_EQ(after[name].type(), status.type()) << name;
  }
  EXPECT_EQ(ReadFileBytes(board.upload / "SUBDIR" / "IN.ZIP"), "in a directory");
  EXPECT_EQ(ReadFileBytes(board.SysopLog()).find("PROFILE"), std::string::npos);
  EXPECT_EQ(e2e::RecordNames(board), (std::vector<std::string>{"FIRST.ZIP", "ZLAST.ZIP"}));
  EXPECT_EQ(e2e::FilesIn(board.files),
            (std::vector<std::string>{"FILES.DAT", "FIRST.ZIP", "ZLAST.ZIP"}));
  EXPECT_TRUE(Holds(lines, " - Totaling 2 files in 4 Kbytes - finished 10:15 am"));
  EXPECT_EQ(board.ReadUser(1).UploadCount, 2);
}

// The test holds the database's lock, so the run stops at the first upload's step, after
// its scan found the upload; what the test does to the upload meanwhile is what the step
// finds.
class ChangedUnderTheRun : public testing::Test {
 protected:
  void SetUp() override {
    board.AddUpload("A.ZIP", 1000);
    board.AddUpload("B.ZIP", 2000);
  }
  // Runs the board; change is made while the run waits at A.ZIP's step.
  const e2e::RunResult& RunChanging(const std::function<void()>& change) {
    int lock = open(board.Database().c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(lock, 0);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    EXPECT_EQ(fcntl(lock, F_OFD_SETLK, &whole), 0);
    process = std::make_unique<e2e::DoorProcess>(e2e::BoardRun(board));
    EXPECT_TRUE(process->Await(kMatching));
    change();
    close(lock);
    return process->Wait();
  }
  BoardTree board;
  std::unique_ptr<e2e::DoorProcess> process;
};

TEST_F(ChangedUnderTheRun, AnUploadSwappedForASymbolicLinkIsLeft) {
  const e2e::RunResult& run = RunChanging([&] {
    fs::remove(board.upload / "A.ZIP");
    fs::create_symlink("/etc/passwd", board.upload / "A.ZIP");
  });

  ASSERT_FALSE(run.hung) << run.out;
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(fs::is_symlink(board.upload / "A.ZIP"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(board.files / "A.ZIP")));
  EXPECT_EQ(e2e::RecordNames(board), std::vector<std::string>{"B.ZIP"});
  std::vector<std::string> lines = board.SysopLogLines();
  EXPECT_TRUE(Holds(lines, LeftLine("A.ZIP", "a symbolic link")))
      << ReadFileBytes(board.SysopLog());
  EXPECT_EQ(board.ReadUser(1).UploadCount, 1);
}

// Another node sharing the upload directory filed A.ZIP while this one waited for the
// lock: this run skips it and files the rest.
TEST_F(ChangedUnderTheRun, AnUploadAnotherNodeTookIsSkipped) {
  const e2e::RunResult& run = RunChanging([&] {
    fs::rename(board.upload / "A.ZIP", board.files / "A.ZIP");
    FileListRecord record;
    record.FileName = "A.ZIP";
    record.Description = "Filed by the other node";
    record.Uploader = "Mary Other";
    WriteFileBytes(board.Database(), FileListRecordBytes(record));
  });

  ASSERT_FALSE(run.hung) << run.out;
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(run.out.find("Runtime error"), std::string::npos) << run.out;
  EXPECT_EQ(e2e::RecordNames(board), (std::vector<std::string>{"A.ZIP", "B.ZIP"}));
  EXPECT_TRUE(fs::exists(board.files / "B.ZIP"));
  EXPECT_TRUE(e2e::FilesIn(board.upload).empty());
  std::vector<std::string> lines = board.SysopLogLines();
  EXPECT_TRUE(Holds(lines, FiledLine("B.ZIP", 2)));
  EXPECT_FALSE(Holds(lines, " - Tamberlo uploaded a duplicate A.ZIP"));
  EXPECT_TRUE(Holds(lines, " - Totaling 1 files in 2 Kbytes - finished 10:15 am"));
  // The caller is asked for B.ZIP's description and credited with it alone.
  EXPECT_NE(run.line.find("Enter the description for B.ZIP"), std::string::npos) << run.line;
  EXPECT_EQ(run.line.find("Enter the description for A.ZIP"), std::string::npos) << run.line;
  EXPECT_EQ(board.ReadUser(1).UploadCount, 1);
  EXPECT_EQ(board.ReadDatabase()[1].Description.str(), e2e::AnswerFor("B.ZIP"));
}

}  // namespace
