// Faults of the board's disks, end to end: a full disk, a file area on another file
// system, a file area the node may not write to. Each run ends with the runtime error report and
// its exit code, keeps the database to whole records, and leaves every upload it did not file where
// the caller left it. Mounting needs root (as CI runs); otherwise the cases that need a mount are
// skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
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

TEST(Faults, AFileAreaWithoutWritePermissionReportsError5AtTheFirstMove) {
  BoardTree board;
  for (int i = 0; i < 3; ++i) WriteFileBytes(board.upload / Upload(i), std::string(100, 'u'));
  e2e::RunSpec spec = e2e::BoardRun(board);
  // The database itself stays writable: only the directory refuses new entries. Root
  // passes permission bits by, so the node then runs as a user who does not own the area.
  if (Root()) {
    constexpr int kNobody = 65534;
    for (const auto& entry : fs::recursive_directory_iterator(board.root)) {
      ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(chown(board.root.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(board.files.c_str(), 0, 0), 0);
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
