// Faults of the board's disks, end to end: a full disk, a file area on another file
// system, a file area the node may not write to. Each run ends with the runtime error report and
// its exit code, keeps the database to whole records, and leaves every upload it did not file where
// the caller left it. Mounting needs root (as CI runs); otherwise the cases that need a mount are
// skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "records/file_list_record.h"
#include "tests/support/e2e_run.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kPage = 4096;

// A mount made for one test and undone when it goes.
class Mount {
 public:
  // A tmpfs of the given size at dir (made if missing).
  static bool Tmpfs(const fs::path& dir, size_t bytes, Mount* mount) {
    fs::create_directories(dir);
    std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
    mount->points_.push_back(dir);
    return true;
  }
  Mount() = default;
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;
  ~Mount() {
    for (auto it = points_.rbegin(); it != points_.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
  }

 private:
  std::vector<fs::path> points_;
};

bool Root() { return geteuid() == 0; }

std::string Upload(int i) {
  std::string name = "UP" + std::to_string(100 + i) + ".ZIP";
  return name;
}

// Fills the file system holding dir up to its last `free_pages` pages.
void FillUpTo(const fs::path& dir, size_t free_pages) {
  fs::path filler = dir / "FILLER";
  int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  std::string page(kPage, 'x');
  size_t written = 0;
  for (;;) {
    ssize_t n = write(fd, page.data(), page.size());
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  ASSERT_GT(written, free_pages * kPage);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(written / kPage * kPage - free_pages * kPage)), 0);
  close(fd);
}

// The board with its upload directory and file area on one small tmpfs.
struct SmallDiskBoard {
  BoardTree board;
  Mount mount;
  bool made = false;
  SmallDiskBoard(int uploads, size_t disk_bytes) {
    fs::path disk = board.root / "disk";
    if (!Mount::Tmpfs(disk, disk_bytes, &mount)) return;
    fs::path upload = disk / "upload", area = disk / "area";
    fs::create_directories(upload);
    fs::create_directories(area);
    fs::copy_file(board.Database(), area / BoardTree::kDatabaseName);
    fs::remove_all(board.upload);
    fs::remove_all(board.files);
    board.upload = upload;
    board.files = area;
    for (int i = 0; i < uploads; ++i)
      WriteFileBytes(board.upload / Upload(i), std::string(100, 'u'));
    made = true;
  }
};

// The report of Conventions: error number, site, CR LF.
void ExpectReport(const e2e::RunResult& run, int error, const std::string& site) {
  ASSERT_FALSE(run.hung) << run.out;
  EXPECT_EQ(run.exit_code, error) << run.out;
  char number[4];
  std::snprintf(number, sizeof number, "%03d", error);
  EXPECT_NE(run.out.find(std::string("Runtime error ") + number + " at " + site + ".\r\n"),
            std::string::npos)
      << run.out;
}

TEST(DiskFull, ReportsError101AndTheDatabaseHoldsWholeRecords) {
  if (!Root()) GTEST_SKIP() << "mounting a small disk needs root";
  constexpr int kUploads = 40;
  SmallDiskBoard small(kUploads, 256 * 1024);
  ASSERT_TRUE(small.made) << "cannot mount a tmpfs";
  BoardTree& board = small.board;
  // One page for the database: 27 records fit, the 28th runs out of room.
  FillUpTo(board.files, 1);
  e2e::Snapshot before = e2e::Take(board);

  e2e::RunResult run = e2e::Run(e2e::BoardRun(board));

  ExpectReport(run, 101, "0001:0058");
  e2e::ExpectNothingLost(board, before);
  std::string database = ReadFileBytes(board.Database());
  EXPECT_EQ(database.size(), 27u * kFileListRecordSize);
  EXPECT_EQ(e2e::FilesIn(board.upload).size(), kUploads - 27u);
  std::string log = ReadFileBytes(board.SysopLog());
  EXPECT_EQ(log.find("Totaling"), std::string::npos);
}

TEST(DiskFull, SystemLogLinesStayWholeWhenTheLogsDiskFills) {
  if (!Root()) GTEST_SKIP() << "mounting a small disk needs root";
  BoardTree board;
  Mount mount;
  fs::path logs = board.root / "logdisk";
  ASSERT_TRUE(Mount::Tmpfs(logs, 64 * 1024, &mount)) << "cannot mount a tmpfs";
  fs::copy_file((board.logs / "CALLERS.LOG"), logs / "CALLERS.LOG");
  // The log ends 20 bytes before a page boundary once the disk is full: the next line
  // fits only in part.
  WriteFileBytes(logs / "SYSOP.LOG", std::string(kPage - 20 - 2, '-') + "\r\n");
  board.logs = logs;
  FillUpTo(logs, 0);
  for (int i = 0; i < 3; ++i) WriteFileBytes(board.upload / Upload(i), std::string(100, 'u'));
  e2e::Snapshot before = e2e::Take(board);

  e2e::RunResult run = e2e::Run(e2e::BoardRun(board));

  ExpectReport(run, 101, "0001:0088");
  e2e::ExpectNothingLost(board, before);
  std::string log = ReadFileBytes(board.SysopLog());
  EXPECT_EQ(log.size(), kPage - 20) << "a part of a line was left in SYSOP.LOG";
  // Recorded before its line failed, so it stays to be filed again.
  EXPECT_EQ(ReadFileBytes(board.Database()).size(), 147u);
  EXPECT_EQ(e2e::FilesIn(board.upload).size(), 3u);
}

TEST(Faults, AFileAreaOnAnotherFileSystemReportsError17AtTheFirstMove) {
  BoardTree board;
  Mount mount;
  fs::path other;
  if (Root()) {
    other = board.root / "otherdisk";
    ASSERT_TRUE(Mount::Tmpfs(other, 1024 * 1024, &mount)) << "cannot mount a tmpfs";
  } else {
    struct stat here {
    }, shm{};
    if (stat(board.root.c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 ||
        here.st_dev == shm.st_dev) {
      GTEST_SKIP() << "no second file system: needs root to mount one";
    }
    other = fs::path("/dev/shm") / board.root.filename();
  }
  fs::create_directories(other / "area");
  fs::copy_file(board.Database(), other / "area" / "FILES.DAT");
  fs::path old_area = board.files;
  board.files = other / "area";
  for (int i = 0; i < 3; ++i) WriteFileBytes(board.upload / Upload(i), std::string(100, 'u'));
  e2e::Snapshot before = e2e::Take(board);

  e2e::RunResult run = e2e::Run(e2e::BoardRun(board));

  ExpectReport(run, 17, "0001:00D0");
  e2e::ExpectNothingLost(board, before);
  EXPECT_EQ(e2e::FilesIn(board.upload), before.uploads);
  // Recorded before the move, as the board's own filer does.
  EXPECT_EQ(ReadFileBytes(board.Database()).size(), 147u);
  if (!Root()) fs::remove_all(other);
}

constexpr int kNobody = 65534;

// Whether the user can reach and run the program and enter the board's root.
bool Reaches(int uid, const fs::path& program, const fs::path& root) {
  pid_t child = fork();
  if (child == 0) {
    bool ok = setgid(static_cast<gid_t>(uid)) == 0 && setuid(static_cast<uid_t>(uid)) == 0 &&
              access(program.c_str(), X_OK) == 0 && access(root.c_str(), X_OK) == 0;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// A copy of the program and of the board in a fresh directory under /tmp of mode 0755,
// which another user can reach wherever the checkout and the system's temporary
// directory lie (a home directory of mode 0700, a mktemp -d directory). The board's paths
// name the copy until it goes, with its directory.
class ReachableCopy {
 public:
  ReachableCopy(BoardTree& board, e2e::RunSpec& spec)
      : board_(board),
        root_(board.root),
        upload_(board.upload),
        files_(board.files),
        users_(board.users),
        logs_(board.logs) {
    std::string pattern = "/tmp/tamberlo-reachable-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    dir_ = pattern;
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    fs::copy_file(fs::path(TAMBERLO_BIN_DIR) / "tamberlo", dir_ / "tamberlo");
    fs::copy(board.root, dir_ / "board", fs::copy_options::recursive);
    auto moved = [&](fs::path& path) { path = dir_ / "board" / fs::relative(path, root_); };
    moved(board.upload);
    moved(board.files);
    moved(board.users);
    moved(board.logs);
    board.root = dir_ / "board";
    spec = e2e::BoardRun(board);
    spec.program = dir_ / "tamberlo";
  }
  ~ReachableCopy() {
    board_.root = root_;
    board_.upload = upload_;
    board_.files = files_;
    board_.users = users_;
    board_.logs = logs_;
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  ReachableCopy(const ReachableCopy&) = delete;
  ReachableCopy& operator=(const ReachableCopy&) = delete;
  bool made() const { return !dir_.empty(); }
  const fs::path& dir() const { return dir_; }

 private:
  BoardTree& board_;
  fs::path root_, upload_, files_, users_, logs_;
  fs::path dir_;
};

TEST(Faults, AFileAreaWithoutWritePermissionReportsError5AtTheFirstMove) {
  BoardTree board;
  for (int i = 0; i < 3; ++i) WriteFileBytes(board.upload / Upload(i), std::string(100, 'u'));
  e2e::RunSpec spec = e2e::BoardRun(board);
  // The database itself stays writable: only the directory refuses new entries. Root
  // passes permission bits by, so the node then runs as a user who does not own the area,
  // from a copy of the program and the board that the user can reach.
  std::optional<ReachableCopy> copy;
  if (Root()) {
    copy.emplace(board, spec);
    ASSERT_TRUE(copy->made()) << "cannot make a directory under /tmp";
    for (const auto& entry : fs::recursive_directory_iterator(board.root)) {
      ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(chown(board.root.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(board.files.c_str(), 0, 0), 0);
    if (!Reaches(kNobody, spec.program, board.root)) {
      GTEST_SKIP() << "user " << kNobody << " cannot reach " << copy->dir();
    }
    spec.uid = kNobody;
  }
  fs::permissions(board.files, fs::perms::owner_write, fs::perm_options::remove);
  e2e::Snapshot before = e2e::Take(board);

  e2e::RunResult run = e2e::Run(spec);

  fs::permissions(board.files, fs::perms::owner_write, fs::perm_options::add);
  ExpectReport(run, 5, "0001:00D0");
  e2e::ExpectNothingLost(board, before);
  EXPECT_EQ(e2e::FilesIn(board.upload), before.uploads);
  EXPECT_EQ(ReadFileBytes(board.Database()).size(), 147u);
}

}  // namespace
