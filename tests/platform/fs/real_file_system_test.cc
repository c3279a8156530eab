// RealFileSystem on a temporary directory.
#include "platform/fs/real_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace {

// Where a test's files go: the root, and a watched directory in it ("/"-ended).
const std::string kWatchedOrNot[] = {"", "watched/"};

// Gives each test a fresh directory of its own and one RealFileSystem. Files are set up and read
// back with the standard library, so that the class under test is not checked by its own calls.
class RealFileSystemTest : public testing::Test {
 protected:
  RealFileSystemTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tamberlo-fs-XXXXXX").string();
    // mkdtemp puts the name it chose over the X's in pattern, so it needs a buffer it may write
    // to; root_ keeps a copy.
    root_ = mkdtemp(pattern.data());
  }
  ~RealFileSystemTest() override {
    std::filesystem::current_path(start_dir_);
    // This gives back the rights of the root alone. A test that takes them from a sub-directory
    // has to restore them itself, or remove_all fails there.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(root_);
  }
  std::string Path(std::string_view name) const { return root_ + "/" + std::string(name); }
  void Write(std::string_view name, std::string_view data) {
    // Makes the parents too, so a test can name "area/x" before there is an area.
    std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
    std::ofstream(Path(name), std::ios::binary) << data;
  }
  std::string Read(std::string_view name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Makes dir ready for a test run in each of kWatchedOrNot: the root needs nothing; the
  // sub-directory is made and watched, so its entries are reached by its handle.
  void MakeReady(const std::string& dir) {
    if (dir.empty()) return;
    std::filesystem::create_directory(Path(dir));
    int watch;
    // The trailing slash is cut off: "watched/" is watched as "watched". A failed ASSERT leaves
    // only this helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(fs_.Watch(Path(dir.substr(0, dir.size() - 1)), &watch), 0);
  }

  std::filesystem::path start_dir_ = std::filesystem::current_path();
  std::string root_;
  RealFileSystem fs_;
};

// The wait for a lock that another open file holds ends when the wake descriptor becomes
// readable (whether before the wait begins or during it), untaken; or when the lock is
// let go, taken.
TEST_F(RealFileSystemTest, ALockWaitEndsWhenWokenOrWhenTheLockIsFree) {
  Write("FILES.DAT", "records");
  int holder = -1;
  ASSERT_EQ(fs_.Open(Path("FILES.DAT"), FsOpen::kReadWrite, &holder), 0);
  ASSERT_EQ(fs_.Lock(holder), 0);
  int waiter = -1;
  // A second open of the same file, so its lock stands against the holder's even within one
  // process.
  ASSERT_EQ(fs_.Open(Path("FILES.DAT"), FsOpen::kReadWrite, &waiter), 0);
  int wake[2];
  ASSERT_EQ(pipe(wake), 0);
  bool taken = true;
  std::thread stopper([&] { EXPECT_EQ(write(wake[1], "x", 1), 1); });
  // The call returns 0 whether it was woken or got the lock; only taken tells which. It starts as
  // true, so that an answer never written would show.
  EXPECT_EQ(fs_.LockUnlessWoken(waiter, wake[0], &taken), 0);
  stopper.join();
  EXPECT_FALSE(taken);

  // A new pipe that nobody writes to. The first may still hold its byte, which would end this wait
  // as well.
  int idle[2];
  ASSERT_EQ(pipe(idle), 0);
  // Closing the holder's handle is what lets its lock go; there is no Unlock before it.
  std::thread releaser([&] { EXPECT_EQ(fs_.Close(holder), 0); });
  EXPECT_EQ(fs_.LockUnlessWoken(waiter, idle[0], &taken), 0);
  releaser.join();
  EXPECT_TRUE(taken);
  EXPECT_EQ(fs_.Close(waiter), 0);
  for (int fd : {wake[0], wake[1], idle[0], idle[1]}) close(fd);
}

TEST_F(RealFileSystemTest, ListsWithTypes) {
  Write("a.txt", "abc");
  std::filesystem::create_directory(Path("dir"));
  std::filesystem::create_symlink(Path("dir"), Path("link"));
  std::filesystem::create_symlink(Path("gone"), Path("dangling"));
  mkfifo(Path("fifo").c_str(), 0600);
  FsListing listing;
  ASSERT_EQ(fs_.List(root_, &listing), 0);
  std::map<std::string, FsType> types;
  for (size_t i = 0; i < listing.names.size(); ++i) {
    types[std::string(listing.NameAt(i))] = listing.names[i].type;
  }
  // Each entry as it is itself: a link is not followed, a dangling one is listed too.
  EXPECT_EQ(types, (std::map<std::string, FsType>{{"a.txt", FsType::kFile},
                                                  {"dir", FsType::kDirectory},
                                                  {"link", FsType::kLink},
                                                  {"dangling", FsType::kLink},
                                                  {"fifo", FsType::kFifo}}));
  EXPECT_EQ(fs_.List(Path("nope"), &listing), ENOENT);
  // One at a time as read, the same entries.
  std::map<std::string, FsType> each;
  ASSERT_EQ(fs_.ListEach(
                root_, [&](std::string_view name, FsType type) { each[std::string(name)] = type; }),
            0);
  // A map would hide an entry reported twice; the next test looks for that.
  EXPECT_EQ(each, types);
  EXPECT_EQ(fs_.ListEach(Path("nope"), [](std::string_view, FsType) {}), ENOENT);
}

TEST_F(RealFileSystemTest, ListEachReadsADirectoryLargerThanOneRead) {
  std::filesystem::create_directory(Path("many"));
  constexpr int kNames = 3000;  // some 40 bytes an entry: several reads of the buffer
  // At some 40 bytes an entry this comes to about 120,000 bytes. The names are numbered so that
  // one lost or repeated between two reads can be told.
  for (int i = 0; i < kNames; ++i) Write("many/a-rather-long-name-" + std::to_string(i), "");
  std::set<std::string> names;
  ASSERT_EQ(fs_.ListEach(Path("many"),
                         [&](std::string_view name, FsType type) {
                           EXPECT_EQ(type, FsType::kFile);
                           // insert gives false for a name seen before, which catches repeats; the
                           // count after the listing catches losses.
                           EXPECT_TRUE(names.insert(std::string(name)).second) << name;
                         }),
            0);
  EXPECT_EQ(names.size(), static_cast<size_t>(kNames));
  EXPECT_EQ(names.count("a-rather-long-name-2999"), 1u);
}

// In a watched directory (reached by its handle) and in one that is not.
TEST_F(RealFileSystemTest, StatFollowsALinkAndLinkStatDoesNot) {
  for (const std::string& dir : kWatchedOrNot) {
    SCOPED_TRACE(dir);
    ASSERT_NO_FATAL_FAILURE(MakeReady(dir));
    Write(dir + "file", "12345");
    std::filesystem::create_symlink(Path(dir + "file"), Path(dir + "link"));
    // Points at a directory, so a LinkStat that followed it would answer kDirectory.
    std::filesystem::create_directory_symlink(root_, Path(dir + "dirlink"));
    mkfifo(Path(dir + "fifo").c_str(), 0600);
    FsStat stat;
    ASSERT_EQ(fs_.Stat(Path(dir + "link"), &stat), 0);
    EXPECT_EQ(stat.type, FsType::kFile);
    // The 5 bytes of "12345". A link's own size would be the length of the path it holds.
    EXPECT_EQ(stat.size, 5u);
    ASSERT_EQ(fs_.LinkStat(Path(dir + "link"), &stat), 0);
    EXPECT_EQ(stat.type, FsType::kLink);
    ASSERT_EQ(fs_.LinkStat(Path(dir + "dirlink"), &stat), 0);
    EXPECT_EQ(stat.type, FsType::kLink);
    ASSERT_EQ(fs_.LinkStat(Path(dir + "fifo"), &stat), 0);
    EXPECT_EQ(stat.type, FsType::kFifo);
    ASSERT_EQ(fs_.LinkStat(Path(dir + "file"), &stat), 0);
    EXPECT_EQ(stat.type, FsType::kFile);
    EXPECT_EQ(stat.size, 5u);
    EXPECT_EQ(fs_.LinkStat(Path(dir + "none"), &stat), ENOENT);
  }
}

TEST_F(RealFileSystemTest, OpenNeverCreatesNorBlocksOnAFifo) {
  int handle;
  EXPECT_EQ(fs_.Open(Path("none"), FsOpen::kReadWrite, &handle), ENOENT);
  EXPECT_FALSE(std::filesystem::exists(Path("none")));
  EXPECT_EQ(fs_.Open(Path("nope/none"), FsOpen::kRead, &handle), ENOENT);
  mkfifo(Path("fifo").c_str(), 0600);
  // With no writer, a plain blocking open for reading would wait here for good, so a mistake would
  // show as a hang. The fifo is ours to read, so EACCES is not a matter of rights: Open gives it
  // for a fifo and, below, for a directory.
  EXPECT_EQ(fs_.Open(Path("fifo"), FsOpen::kRead, &handle), EACCES);
  std::filesystem::create_directory(Path("dir"));
  EXPECT_EQ(fs_.Open(Path("dir"), FsOpen::kRead, &handle), EACCES);
}

TEST_F(RealFileSystemTest, ReadStartTakesTheFirstBytesAndNeverBlocks) {
  for (const std::string& dir : kWatchedOrNot) {
    SCOPED_TRACE(dir);
    ASSERT_NO_FATAL_FAILURE(MakeReady(dir));
    Write(dir + "long", "PK\x03\x04 and the rest of it");
    Write(dir + "short", "PK");
    char head[8];
    // Starts at a value no call here can give, so a count left unwritten is noticed.
    size_t done = 99;
    EXPECT_EQ(fs_.ReadStart(Path(dir + "long"), head, sizeof head, &done), 0);
    // The buffer's 8 bytes are filled exactly: "PK", two control bytes, then a space and "and".
    // The file goes on, and the rest is not asked for.
    EXPECT_EQ(std::string(head, done), "PK\x03\x04 and");
    EXPECT_EQ(fs_.ReadStart(Path(dir + "short"), head, sizeof head, &done), 0);
    EXPECT_EQ(std::string(head, done), "PK");
    EXPECT_EQ(fs_.ReadStart(Path(dir + "none"), head, sizeof head, &done), ENOENT);
    // done was 2 after the short file, so a failed call has to set it to 0 and not leave the old
    // count.
    EXPECT_EQ(done, 0u);
    // A fifo with no writer gives nothing, at once.
    mkfifo(Path(dir + "fifo").c_str(), 0600);
    static_cast<void>(
        fs_.ReadStart(Path(dir + "fifo"), head, sizeof head, &done));  // empty or failed
    EXPECT_EQ(done, 0u);
    // A link, even to a file, is not followed.
    ASSERT_EQ(symlink("long", Path(dir + "link").c_str()), 0);
    // The link's target "long" lies beside it and can be read, so ELOOP comes from refusing the
    // link itself, as open does with O_NOFOLLOW.
    EXPECT_EQ(fs_.ReadStart(Path(dir + "link"), head, sizeof head, &done), ELOOP);
    EXPECT_EQ(done, 0u);
  }
}

// Between directories watched or not: the entries of watched ones are reached by handle.
TEST_F(RealFileSystemTest, RenameNeverReplaces) {
  for (const std::string& dir : kWatchedOrNot) {
    SCOPED_TRACE(dir);
    ASSERT_NO_FATAL_FAILURE(MakeReady(dir));
    Write(dir + "a", "new");
    Write(dir + "b", "old");
    // The plain rename call would replace b here without an error, so both the result and the old
    // bytes of b are checked.
    EXPECT_EQ(fs_.Rename(Path(dir + "a"), Path(dir + "b")), EEXIST);
    EXPECT_EQ(Read(dir + "b"), "old");
    EXPECT_EQ(fs_.Rename(Path(dir + "a"), Path(dir + "c")), 0);
    EXPECT_EQ(Read(dir + "c"), "new");
    EXPECT_EQ(fs_.Rename(Path(dir + "a"), Path(dir + "d")), ENOENT);
  }
  // c is still there from the second pass of the loop. One side of this move lies in a watched
  // directory and the other does not.
  EXPECT_EQ(fs_.Rename(Path("watched/c"), Path("e")), 0);  // out of a watched one
  EXPECT_EQ(Read("e"), "new");
}

// Change reports are trusted only where no other machine can change the directory: on
// a file system named as local, not on every one that can be watched.
TEST_F(RealFileSystemTest, OnlyFileSystemsKnownToBeLocalAreWatched) {
  bool local = false;
  // Holds only where the temporary directory is itself on a file system counted as local.
  ASSERT_EQ(fs_.LocalPath(root_, &local), 0);
  EXPECT_TRUE(local);
  ASSERT_EQ(fs_.LocalPath("/proc/self", &local), 0);
  EXPECT_FALSE(local);
  int watch;
  // The refusal comes from the same judgement as LocalPath's: what is not known to be local gets
  // no watch at all, and the caller is told so by EOPNOTSUPP.
  EXPECT_EQ(fs_.Watch("/proc/self", &watch), EOPNOTSUPP);
  EXPECT_EQ(fs_.LocalPath(Path("missing"), &local), ENOENT);
}

TEST_F(RealFileSystemTest, StatAndUnlinkInAWatchedDirectory) {
  std::filesystem::create_directory(Path("area"));
  int watch;
  // Watched while still empty, so c is made, looked up and unlinked all under the watch.
  ASSERT_EQ(fs_.Watch(Path("area"), &watch), 0);
  Write("area/c", "new");
  FsStat stat;
  ASSERT_EQ(fs_.Stat(Path("area/c"), &stat), 0);
  EXPECT_EQ(stat.size, 3u);
  EXPECT_EQ(fs_.Stat(Path("area/b"), &stat), ENOENT);
  EXPECT_EQ(fs_.Unlink(Path("area/c")), 0);
  EXPECT_EQ(fs_.Unlink(Path("area/c")), ENOENT);
  EXPECT_TRUE(std::filesystem::is_empty(Path("area")));
}

TEST_F(RealFileSystemTest, NoChangeIsReportedAfterEveryWatchEndedUntilANewOne) {
  std::filesystem::create_directory(Path("area"));
  int watch;
  ASSERT_EQ(fs_.Watch(Path("area"), &watch), 0);
  Write("area/a", "before");
  fs_.UnwatchAll();
  Write("area/b", "after");
  std::vector<FsChange> changes;
  ASSERT_EQ(fs_.Changes(&changes), 0);
  // The making of "a" was seen by the watch but not yet read. Ending the watches drops such
  // waiting changes along with later ones.
  EXPECT_TRUE(changes.empty());
  FsStat stat;
  EXPECT_EQ(fs_.Stat(Path("area/b"), &stat), 0);  // by its path: no handle is kept
  ASSERT_EQ(fs_.Watch(Path("area"), &watch), 0);
  Write("area/c", "new");
  ASSERT_EQ(fs_.Changes(&changes), 0);
  // One change only: the new watch does not report "a" and "b", which were there before it, and
  // making and filling "c" counts once.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].name, "c");
}

TEST_F(RealFileSystemTest, AWatchedDirectoryMovedAwayIsReachedByItsPathOnceReported) {
  std::filesystem::create_directory(Path("area"));
  Write("area/x", "old");
  int watch;
  ASSERT_EQ(fs_.Watch(Path("area"), &watch), 0);
  // A handle stays with the directory it was opened on, so after this rename it leads to area.old,
  // while the path "area" leads nowhere until the next line makes a new one.
  std::filesystem::rename(Path("area"), Path("area.old"));
  Write("area/x", "newer");
  std::vector<FsChange> changes;
  // This call has to come before the lookups below: reading the loss is what makes paths under
  // "area" be followed afresh.
  ASSERT_EQ(fs_.Changes(&changes), 0);
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes[0].kind, FsChange::kLost);
  FsStat stat;
  ASSERT_EQ(fs_.Stat(Path("area/x"), &stat), 0);
  // The size tells the two files apart: "newer" has 5 bytes, and "old", in the directory moved
  // away, has 3.
  EXPECT_EQ(stat.size, 5u);
  EXPECT_EQ(fs_.Rename(Path("area/x"), Path("area/y")), 0);
  EXPECT_EQ(Read("area/y"), "newer");
  EXPECT_EQ(Read("area.old/x"), "old");
}

TEST_F(RealFileSystemTest, ReadOnlyDirectoryGivesAccessDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores permissions";
  Write("ro/a.zip", "x");
  // Read and search without write: the entry can still be found, but no name in the directory can
  // be removed or moved. EACCES therefore comes from the directory and not from the file.
  std::filesystem::permissions(
      Path("ro"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  EXPECT_EQ(fs_.Unlink(Path("ro/a.zip")), EACCES);
  EXPECT_EQ(fs_.Rename(Path("ro/a.zip"), Path("a.zip")), EACCES);
  // Given back so that the destructor can empty the directory.
  std::filesystem::permissions(Path("ro"), std::filesystem::perms::owner_all);
}

TEST_F(RealFileSystemTest, TryLockTakesTheLockOnlyWhenNoOtherHandleHoldsIt) {
  Write("DB", "");
  int ours = -1, theirs = -1;
  ASSERT_EQ(fs_.Open(Path("DB"), FsOpen::kReadWrite, &ours), 0);
  ASSERT_EQ(fs_.Open(Path("DB"), FsOpen::kReadWrite, &theirs), 0);
  ASSERT_EQ(fs_.Lock(theirs), 0);
  bool taken = true;
  EXPECT_EQ(fs_.TryLock(ours, &taken), 0);
  // A lock held elsewhere is no error: the call returns 0 and says so in taken.
  EXPECT_FALSE(taken);
  ASSERT_EQ(fs_.Unlock(theirs), 0);
  EXPECT_EQ(fs_.TryLock(ours, &taken), 0);
  EXPECT_TRUE(taken);
  // The lock now belongs to ours, through the TryLock just above, so the same question asked the
  // other way round fails too.
  EXPECT_EQ(fs_.TryLock(theirs, &taken), 0);
  EXPECT_FALSE(taken);
  EXPECT_EQ(fs_.Close(ours), 0);
  EXPECT_EQ(fs_.Close(theirs), 0);
}

TEST_F(RealFileSystemTest, WatchReportsWhatOthersDoInTheDirectory) {
  std::filesystem::create_directory(Path("area"));
  int watch;
  ASSERT_EQ(fs_.Watch(Path("area"), &watch), 0);
  Write("area/a.zip", "x");
  std::filesystem::create_directory(Path("area/sub"));
  std::filesystem::rename(Path("area/a.zip"), Path("b.zip"));
  std::vector<FsChange> changes;
  ASSERT_EQ(fs_.Changes(&changes), 0);
  // Three changes for three acts. Writing the byte into a.zip adds none, and the move out shows as
  // a removal only, because the root it goes to is not watched.
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].kind, FsChange::kAdded);
  EXPECT_EQ(changes[0].name, "a.zip");
  EXPECT_EQ(changes[1].name, "sub");
  EXPECT_EQ(changes[1].type, FsType::kDirectory);
  EXPECT_EQ(changes[2].kind, FsChange::kRemoved);
  EXPECT_EQ(changes[2].watch, watch);
  // Changes are handed out once; the second call must also clear the three left in the vector.
  ASSERT_EQ(fs_.Changes(&changes), 0);
  EXPECT_TRUE(changes.empty());
}

// Whether another open of the file would have to wait for a lock of these bytes.
bool LockedByAnother(const std::string& path, off_t offset, off_t size) {
  int fd = open(path.c_str(), O_RDWR);
  // Zeroed because the kernel wants l_pid to be 0 for these locks, which belong to the open file
  // and not to the process.
  struct flock probe = {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = offset;
  probe.l_len = size;
  // The kernel overwrites the probe with a lock that stands in the way, or sets its type to
  // F_UNLCK when there is none. Nothing is locked by asking. A file that cannot be opened counts
  // as not locked.
  bool locked = fd >= 0 && fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  if (fd >= 0) close(fd);
  return locked;
}

TEST_F(RealFileSystemTest, ARangeLockHoldsItsBytesOnly) {
  // Three records of 585 bytes, at 0, 585 and 1170. The lock on the middle one covers bytes 585 to
  // 1169, so the records on either side must stay free.
  Write("user.lst", std::string(3 * 585, 'u'));
  int handle;
  ASSERT_EQ(fs_.Open(Path("user.lst"), FsOpen::kReadWrite, &handle), 0);
  ASSERT_EQ(fs_.LockRange(handle, 585, 585), 0);
  EXPECT_TRUE(LockedByAnother(Path("user.lst"), 585, 585));
  // A length of 0 means up to the end of the file, however far it grows, so this range meets the
  // middle record.
  EXPECT_TRUE(LockedByAnother(Path("user.lst"), 0, 0));  // the whole file
  EXPECT_FALSE(LockedByAnother(Path("user.lst"), 0, 585));
  EXPECT_FALSE(LockedByAnother(Path("user.lst"), 1170, 585));
  ASSERT_EQ(fs_.UnlockRange(handle, 585, 585), 0);
  EXPECT_FALSE(LockedByAnother(Path("user.lst"), 0, 0));
  ASSERT_EQ(fs_.LockRange(handle, 0, 585), 0);
  ASSERT_EQ(fs_.Close(handle), 0);  // drops it
  EXPECT_FALSE(LockedByAnother(Path("user.lst"), 0, 0));
}

TEST_F(RealFileSystemTest, StatSizeSeesAnotherWritersAppendAndFlushSucceeds) {
  Write("files.dat", "abc");
  int handle;
  ASSERT_EQ(fs_.Open(Path("files.dat"), FsOpen::kReadWrite, &handle), 0);
  uint64_t size = 0;
  ASSERT_EQ(fs_.StatSize(handle, &size), 0);
  EXPECT_EQ(size, 3u);
  // Appended through a file of its own. The size has to be asked for again and not remembered: 3 +
  // 4 = 7 bytes, and the "h" written at offset 7 then follows the "g".
  std::ofstream(Path("files.dat"), std::ios::binary | std::ios::app) << "defg";
  ASSERT_EQ(fs_.StatSize(handle, &size), 0);
  EXPECT_EQ(size, 7u);
  ASSERT_EQ(fs_.WriteAt(handle, size, "h", 1), 0);
  EXPECT_EQ(fs_.Flush(handle), 0);
  EXPECT_EQ(Read("files.dat"), "abcdefgh");
  ASSERT_EQ(fs_.Close(handle), 0);
  // Nothing may be opened between the close and these two calls, since a new file could be given
  // the same number.
  EXPECT_EQ(fs_.StatSize(handle, &size), EBADF);
  EXPECT_EQ(fs_.Flush(handle), EBADF);
}

// tmpfs is known to be local; /proc, standing in for a network file system here, is not.
TEST_F(RealFileSystemTest, LocalIsKnownFromAShortListOfFileSystems) {
  int handle;
  bool local = true;
  ASSERT_EQ(fs_.Open("/proc/self/status", FsOpen::kRead, &handle), 0);
  ASSERT_EQ(fs_.Local(handle, &local), 0);
  EXPECT_FALSE(local);
  EXPECT_EQ(fs_.Close(handle), 0);
  struct statfs info;
  // /dev/shm may be missing or be something else, as in some containers, and the second half would
  // then prove nothing.
  if (statfs("/dev/shm", &info) != 0 || info.f_type != TMPFS_MAGIC) {
    GTEST_SKIP() << "/dev/shm is no tmpfs";
  }
  // The process id keeps test runs going on at the same time out of each other's file.
  std::string shm = "/dev/shm/tamberlo-local-" + std::to_string(getpid());
  std::ofstream(shm) << "x";
  ASSERT_EQ(fs_.Open(shm, FsOpen::kRead, &handle), 0);
  ASSERT_EQ(fs_.Local(handle, &local), 0);
  EXPECT_TRUE(local);
  EXPECT_EQ(fs_.Close(handle), 0);
  std::filesystem::remove(shm);
}

}  // namespace
