// RealFileSystem on a temporary directory, and the DOS layer on top of it.
#include "platform/dos/file_system.h"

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
#include <thread>

#include "base/ascii.h"
#include "platform/dos/dos.h"
#include "records/file_list_record.h"

namespace {

// Where a test's files go: the root, and a watched directory in it ("/"-ended).
const std::string kWatchedOrNot[] = {"", "watched/"};

// The fixture gives each test a new temporary directory and a RealFileSystem. Write and Read go
// straight to the host and past fs_, so they play the part of another process and check
// independently what fs_ did.
class RealFileSystemTest : public testing::Test {
 protected:
  RealFileSystemTest() {
    // The pattern is a string that can be changed, because mkdtemp writes the chosen name over the
    // six X's in place.
    std::string pattern = (std::filesystem::temp_directory_path() / "tamberlo-fs-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
  }
  ~RealFileSystemTest() override {
    // A test may have moved the process into root_, so the old current directory is put back
    // before root_ is removed.
    std::filesystem::current_path(start_dir_);
    // Gives back full rights on root_ itself, but not below it: a test that takes rights from a
    // sub-directory must restore them, or remove_all cannot empty it.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(root_);
  }
  std::string Path(std::string_view name) const { return root_ + "/" + std::string(name); }
  // Makes the missing parent directories and replaces a file that is already there. The stream is
  // a temporary, so the data is flushed and the file closed by the end of the statement.
  void Write(std::string_view name, std::string_view data) {
    std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
    std::ofstream(Path(name), std::ios::binary) << data;
  }
  // A file that cannot be opened reads as an empty string, so comparing with "" does not prove
  // that the file exists.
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
    // The final slash is cut off, so "watched/" is watched as "watched". A failed ASSERT leaves
    // only this helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(fs_.Watch(Path(dir.substr(0, dir.size() - 1)), &watch), kDosOk);
  }

  // Set before the constructor's body runs, and so before a test can change the directory.
  std::filesystem::path start_dir_ = std::filesystem::current_path();
  std::string root_;
  RealFileSystem fs_;
};

TEST(DosErrorFromErrnoTest, MapsToDosNumbers) {
  // Pairs of a host errno and its DOS number. Several errnos can share one number: EACCES, EPERM,
  // EEXIST, EISDIR and ESTALE all give 5. Zero stays zero, so success needs no case of its own.
  const std::pair<int, int> cases[] = {
      {ENOENT, 2},      {ENOTDIR, 3},  {EMFILE, 4},    {ENFILE, 4},  {EACCES, 5},  {EPERM, 5},
      {EEXIST, 5},      {EISDIR, 5},   {ESTALE, 5},    {EXDEV, 17},  {EAGAIN, 33}, {ENOLCK, 36},
      {ENOSPC, 101},    {EDQUOT, 101}, {EFBIG, 101},   {EBADF, 103}, {EROFS, 150}, {ENOTCONN, 152},
      {ETIMEDOUT, 152}, {ENOMEM, 203}, {ENOBUFS, 203}, {0, 0},
  };
  // For these values the kind of access makes no difference; EIO, below, is the one that depends
  // on it.
  for (auto [errno_value, dos] : cases) {
    EXPECT_EQ(DosErrorFromErrno(errno_value, FsAccess::kRead), dos) << errno_value;
    EXPECT_EQ(DosErrorFromErrno(errno_value, FsAccess::kWrite), dos) << errno_value;
  }
  // The disk's own failure is the critical error of what was asked of it.
  EXPECT_EQ(DosErrorFromErrno(EIO, FsAccess::kRead), 161);
  EXPECT_EQ(DosErrorFromErrno(EIO, FsAccess::kWrite), 160);
}

// The wait for a lock that another open file holds ends when the wake descriptor becomes
// readable (whether before the wait begins or during it), untaken; or when the lock is
// let go, taken.
TEST_F(RealFileSystemTest, ALockWaitEndsWhenWokenOrWhenTheLockIsFree) {
  Write("FILES.DAT", "records");
  int holder = -1;
  ASSERT_EQ(fs_.Open(Path("FILES.DAT"), FsOpen::kReadWrite, &holder), kDosOk);
  ASSERT_EQ(fs_.Lock(holder), kDosOk);
  int waiter = -1;
  // A second open of the same file. Although both handles are in one process, the lock held
  // through the first keeps the second waiting.
  ASSERT_EQ(fs_.Open(Path("FILES.DAT"), FsOpen::kReadWrite, &waiter), kDosOk);
  int wake[2];
  ASSERT_EQ(pipe(wake), 0);
  // Starts as true, so the false expected below must have been written by the call.
  bool taken = true;
  // The thread may write before the wait begins or during it, and the result must be the same. The
  // holder keeps its lock throughout, so only the wake can end this wait.
  std::thread stopper([&] { EXPECT_EQ(write(wake[1], "x", 1), 1); });
  EXPECT_EQ(fs_.LockUnlessWoken(waiter, wake[0], &taken), kDosOk);
  stopper.join();
  EXPECT_FALSE(taken);

  // A new pipe that nothing is written to, since the first one has had its wake byte. Only the
  // freed lock can end the second wait.
  int idle[2];
  ASSERT_EQ(pipe(idle), 0);
  // The holder never calls Unlock: closing its handle is what lets the lock go.
  std::thread releaser([&] { EXPECT_EQ(fs_.Close(holder), kDosOk); });
  EXPECT_EQ(fs_.LockUnlessWoken(waiter, idle[0], &taken), kDosOk);
  releaser.join();
  EXPECT_TRUE(taken);
  EXPECT_EQ(fs_.Close(waiter), kDosOk);
  for (int fd : {wake[0], wake[1], idle[0], idle[1]}) close(fd);
}

TEST_F(RealFileSystemTest, ListsWithTypes) {
  Write("a.txt", "abc");
  std::filesystem::create_directory(Path("dir"));
  std::filesystem::create_symlink(Path("dir"), Path("link"));
  std::filesystem::create_symlink(Path("gone"), Path("dangling"));
  mkfifo(Path("fifo").c_str(), 0600);
  FsListing listing;
  ASSERT_EQ(fs_.List(root_, &listing), kDosOk);
  // A map, because the order in which the host lists a directory is not fixed.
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
  // RealFileSystem returns the host's errno and not a DOS number; DosErrorFromErrno is what turns
  // one into the other.
  EXPECT_EQ(fs_.List(Path("nope"), &listing), ENOENT);
}

// In a watched directory (reached by its handle) and in one that is not.
TEST_F(RealFileSystemTest, StatFollowsALinkAndLinkStatDoesNot) {
  for (const std::string& dir : kWatchedOrNot) {
    // Adds the directory to failure messages, so it shows which of the two passes failed.
    SCOPED_TRACE(dir);
    ASSERT_NO_FATAL_FAILURE(MakeReady(dir));
    Write(dir + "file", "12345");
    std::filesystem::create_symlink(Path(dir + "file"), Path(dir + "link"));
    std::filesystem::create_directory_symlink(root_, Path(dir + "dirlink"));
    mkfifo(Path(dir + "fifo").c_str(), 0600);
    FsStat stat;
    ASSERT_EQ(fs_.Stat(Path(dir + "link"), &stat), kDosOk);
    EXPECT_EQ(stat.type, FsType::kFile);
    // The size is that of the file behind the link: the five bytes of "12345".
    EXPECT_EQ(stat.size, 5u);
    ASSERT_EQ(fs_.LinkStat(Path(dir + "link"), &stat), kDosOk);
    EXPECT_EQ(stat.type, FsType::kLink);
    ASSERT_EQ(fs_.LinkStat(Path(dir + "dirlink"), &stat), kDosOk);
    EXPECT_EQ(stat.type, FsType::kLink);
    ASSERT_EQ(fs_.LinkStat(Path(dir + "fifo"), &stat), kDosOk);
    EXPECT_EQ(stat.type, FsType::kFifo);
    ASSERT_EQ(fs_.LinkStat(Path(dir + "file"), &stat), kDosOk);
    EXPECT_EQ(stat.type, FsType::kFile);
    EXPECT_EQ(stat.size, 5u);
    EXPECT_EQ(fs_.LinkStat(Path(dir + "none"), &stat), ENOENT);
  }
}

TEST_F(RealFileSystemTest, OpenNeverCreatesNorBlocksOnAFifo) {
  int handle;
  // Opening for writing too must not make the missing file, as the next line checks.
  EXPECT_EQ(fs_.Open(Path("none"), FsOpen::kReadWrite, &handle), ENOENT);
  EXPECT_FALSE(std::filesystem::exists(Path("none")));
  EXPECT_EQ(fs_.Open(Path("nope/none"), FsOpen::kRead, &handle), ENOENT);
  mkfifo(Path("fifo").c_str(), 0600);
  // The fifo has no writer, so a plain blocking open for reading would hang here; the refusal has
  // to come at once.
  EXPECT_EQ(fs_.Open(Path("fifo"), FsOpen::kRead, &handle), EACCES);
  std::filesystem::create_directory(Path("dir"));
  // The host itself allows a directory to be opened for reading, so this refusal is made by
  // RealFileSystem.
  EXPECT_EQ(fs_.Open(Path("dir"), FsOpen::kRead, &handle), EACCES);
}

TEST_F(RealFileSystemTest, ReadStartTakesTheFirstBytesAndNeverBlocks) {
  for (const std::string& dir : kWatchedOrNot) {
    SCOPED_TRACE(dir);
    ASSERT_NO_FATAL_FAILURE(MakeReady(dir));
    Write(dir + "long", "PK\x03\x04 and the rest of it");
    Write(dir + "short", "PK");
    char head[8];
    size_t done = 99;
    EXPECT_EQ(fs_.ReadStart(Path(dir + "long"), head, sizeof head, &done), kDosOk);
    // Exactly eight bytes fit in head: P, K, the bytes 3 and 4, a space and "and".
    EXPECT_EQ(std::string(head, done), "PK\x03\x04 and");
    EXPECT_EQ(fs_.ReadStart(Path(dir + "short"), head, sizeof head, &done), kDosOk);
    // A file shorter than the buffer is no error; done tells how much of head is valid, here 2.
    EXPECT_EQ(std::string(head, done), "PK");
    EXPECT_EQ(fs_.ReadStart(Path(dir + "none"), head, sizeof head, &done), ENOENT);
    // After a failure done is 0 and not the 2 left from the call before, so a caller cannot take
    // old bytes for new ones.
    EXPECT_EQ(done, 0u);
    // A fifo with no writer gives nothing, at once.
    mkfifo(Path(dir + "fifo").c_str(), 0600);
    // The result is left unchecked on purpose of the count: what matters is that the call returns
    // and reads nothing.
    fs_.ReadStart(Path(dir + "fifo"), head, sizeof head, &done);
    EXPECT_EQ(done, 0u);
    // A link, even to a file, is not followed.
    ASSERT_EQ(symlink("long", Path(dir + "link").c_str()), 0);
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
    // A plain POSIX rename would silently replace b. Here an existing target is an error and both
    // files stay as they were.
    EXPECT_EQ(fs_.Rename(Path(dir + "a"), Path(dir + "b")), EEXIST);
    EXPECT_EQ(Read(dir + "b"), "old");
    EXPECT_EQ(fs_.Rename(Path(dir + "a"), Path(dir + "c")), kDosOk);
    EXPECT_EQ(Read(dir + "c"), "new");
    // The file a has already become c, so the source is missing.
    EXPECT_EQ(fs_.Rename(Path(dir + "a"), Path(dir + "d")), ENOENT);
  }
  // Uses what the loop's second pass left behind: watched/c exists and the directory is still
  // watched, while the target lies in the unwatched root.
  EXPECT_EQ(fs_.Rename(Path("watched/c"), Path("e")), kDosOk);  // out of a watched one
  EXPECT_EQ(Read("e"), "new");
}

// Change reports are trusted only where no other machine can change the directory: on
// a file system named as local, not on every one that can be watched.
TEST_F(RealFileSystemTest, OnlyFileSystemsKnownToBeLocalAreWatched) {
  bool local = false;
  // The temporary directory itself must be on a file system from the local list, or this test and
  // those that call Watch fail.
  ASSERT_EQ(fs_.LocalPath(root_, &local), kDosOk);
  EXPECT_TRUE(local);
  ASSERT_EQ(fs_.LocalPath("/proc/self", &local), kDosOk);
  EXPECT_FALSE(local);
  int watch;
  // Watch applies the same rule as LocalPath and refuses the directory, so a caller cannot come to
  // rely on reports from it.
  EXPECT_EQ(fs_.Watch("/proc/self", &watch), EOPNOTSUPP);
  EXPECT_EQ(fs_.LocalPath(Path("missing"), &local), ENOENT);
}

TEST_F(RealFileSystemTest, StatAndUnlinkInAWatchedDirectory) {
  std::filesystem::create_directory(Path("area"));
  int watch;
  ASSERT_EQ(fs_.Watch(Path("area"), &watch), kDosOk);
  // Written by its path after the watch began; the Stat below has to find it through the
  // directory's handle.
  Write("area/c", "new");
  FsStat stat;
  ASSERT_EQ(fs_.Stat(Path("area/c"), &stat), kDosOk);
  EXPECT_EQ(stat.size, 3u);
  EXPECT_EQ(fs_.Stat(Path("area/b"), &stat), ENOENT);
  EXPECT_EQ(fs_.Unlink(Path("area/c")), kDosOk);
  // The second removal shows that the first one really took the entry away.
  EXPECT_EQ(fs_.Unlink(Path("area/c")), ENOENT);
  EXPECT_TRUE(std::filesystem::is_empty(Path("area")));
}

TEST_F(RealFileSystemTest, NoChangeIsReportedAfterEveryWatchEndedUntilANewOne) {
  std::filesystem::create_directory(Path("area"));
  int watch;
  ASSERT_EQ(fs_.Watch(Path("area"), &watch), kDosOk);
  Write("area/a", "before");
  // Ending the watches also drops reports not yet read: a was made while the directory was
  // watched, yet it is not in the list below.
  fs_.UnwatchAll();
  Write("area/b", "after");
  std::vector<FsChange> changes;
  ASSERT_EQ(fs_.Changes(&changes), kDosOk);
  EXPECT_TRUE(changes.empty());
  FsStat stat;
  EXPECT_EQ(fs_.Stat(Path("area/b"), &stat), kDosOk);  // by its path: no handle is kept
  ASSERT_EQ(fs_.Watch(Path("area"), &watch), kDosOk);
  Write("area/c", "new");
  ASSERT_EQ(fs_.Changes(&changes), kDosOk);
  // The new watch starts from now. Neither a nor b is reported, and c gives one report for its
  // creation, with none for the data written to it.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].name, "c");
}

TEST_F(RealFileSystemTest, AWatchedDirectoryMovedAwayIsReachedByItsPathOnceReported) {
  std::filesystem::create_directory(Path("area"));
  Write("area/x", "old");
  int watch;
  ASSERT_EQ(fs_.Watch(Path("area"), &watch), kDosOk);
  // A directory handle follows the directory and not its name, so the handle kept for the watch
  // now leads to area.old. The next line makes a new directory under the old name.
  std::filesystem::rename(Path("area"), Path("area.old"));
  Write("area/x", "newer");
  std::vector<FsChange> changes;
  // This call has to come before the lookups: reading the kLost report is what makes fs_ give up
  // the handle and use the path again.
  ASSERT_EQ(fs_.Changes(&changes), kDosOk);
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes[0].kind, FsChange::kLost);
  FsStat stat;
  ASSERT_EQ(fs_.Stat(Path("area/x"), &stat), kDosOk);
  // Five bytes is "newer", in the new directory; three would be "old", reached through the old
  // handle.
  EXPECT_EQ(stat.size, 5u);
  EXPECT_EQ(fs_.Rename(Path("area/x"), Path("area/y")), kDosOk);
  EXPECT_EQ(Read("area/y"), "newer");
  EXPECT_EQ(Read("area.old/x"), "old");
}

TEST_F(RealFileSystemTest, ReadOnlyDirectoryGivesAccessDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores permissions";
  Write("ro/a.zip", "x");
  // Read and execute without write: the directory can still be listed and entered, but its entries
  // cannot be changed.
  std::filesystem::permissions(
      Path("ro"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  EXPECT_EQ(fs_.Unlink(Path("ro/a.zip")), EACCES);
  // A move needs write permission on both directories. The target, root_, is writable, so the
  // refusal comes from ro.
  EXPECT_EQ(fs_.Rename(Path("ro/a.zip"), Path("a.zip")), EACCES);
  // Needed for the clean-up: the destructor restores the rights of root_ only and could not remove
  // a.zip from a read-only ro.
  std::filesystem::permissions(Path("ro"), std::filesystem::perms::owner_all);
}

TEST_F(RealFileSystemTest, DosLayerOnTheHost) {
  Write("upload/Foo.Zip", "12345");
  Write("upload/long file name.zip", "x");
  Write("files/old.zip", "o");
  Write("work/b/beta.log", "line\r\n");
  Dos dos(fs_);
  ASSERT_EQ(dos.ChangeDir(Path("work")), kDosOk);
  EXPECT_EQ(dos.Map("B\\BETA.LOG").host_path, Path("work/b/beta.log"));
  // The whole path is upper-cased, including the parts above root_, so every directory on the way
  // has to be matched by its DOS name.
  const std::string upload = UpperAscii(Path("upload/"));
  // The temporary directory's own spelling is resolved too.
  EXPECT_EQ(dos.Map(upload + "FOO.ZIP").host_path, Path("upload/Foo.Zip"));
  uint32_t size;
  EXPECT_EQ(DosFileSize(dos, upload + "FOO.ZIP", &size), kDosOk);
  EXPECT_EQ(size, 5u);
  // The file moves under its alias, and that alias becomes its real name on the host. Foo.Zip,
  // moved below, keeps its own spelling because that already fits its DOS name.
  EXPECT_EQ(DosRename(dos, upload + "LONGFI~1.ZIP", Path("files/LONGFI~1.ZIP")), kDosOk);
  EXPECT_EQ(Read("files/LONGFI~1.ZIP"), "x");
  // The target is there as old.zip, so the move is refused and Foo.Zip stays for the next rename.
  EXPECT_EQ(DosRename(dos, upload + "FOO.ZIP", Path("files/OLD.ZIP")), kDosAccessDenied);
  EXPECT_EQ(DosRename(dos, upload + "FOO.ZIP", Path("files/FOO.ZIP")), kDosOk);
  EXPECT_EQ(Read("files/Foo.Zip"), "12345");
  EXPECT_TRUE(DosFileExists(dos, Path("files/FOO.ZIP")));
  EXPECT_EQ(DosDelete(dos, Path("files/OLD.ZIP")), kDosOk);
  EXPECT_FALSE(std::filesystem::exists(Path("files/old.zip")));
  EXPECT_FALSE(DosFileExists(dos, Path("files/OLD.ZIP")));
}

TEST_F(RealFileSystemTest, TryLockTakesTheLockOnlyWhenNoOtherHandleHoldsIt) {
  Write("DB", "");
  int ours = -1, theirs = -1;
  ASSERT_EQ(fs_.Open(Path("DB"), FsOpen::kReadWrite, &ours), kDosOk);
  ASSERT_EQ(fs_.Open(Path("DB"), FsOpen::kReadWrite, &theirs), kDosOk);
  ASSERT_EQ(fs_.Lock(theirs), kDosOk);
  bool taken = true;
  // A lock held elsewhere is no error: the call succeeds at once and reports the outcome in taken.
  EXPECT_EQ(fs_.TryLock(ours, &taken), kDosOk);
  EXPECT_FALSE(taken);
  ASSERT_EQ(fs_.Unlock(theirs), kDosOk);
  EXPECT_EQ(fs_.TryLock(ours, &taken), kDosOk);
  EXPECT_TRUE(taken);
  // The roles are now reversed: ours holds the lock, so the handle that held it first is turned
  // away.
  EXPECT_EQ(fs_.TryLock(theirs, &taken), kDosOk);
  EXPECT_FALSE(taken);
  fs_.Close(ours);
  fs_.Close(theirs);
}

TEST_F(RealFileSystemTest, AppendsOfTwoHandlesNeverOverwrite) {
  // One whole record of four bytes and two stray ones. The first append goes to the last whole
  // boundary, offset 4, and so overwrites "xx".
  Write("f.dat", "AAAAxx");
  Dos dos(fs_);
  RecordFile first(dos, 4);
  RecordFile second(dos, 4);
  ASSERT_EQ(first.Open(Path("F.DAT")), kDosOk);
  ASSERT_EQ(second.Open(Path("F.DAT")), kDosOk);
  const uint8_t b[4] = {'B', 'B', 'B', 'B'};
  const uint8_t c[4] = {'C', 'C', 'C', 'C'};
  ASSERT_EQ(first.Append(b), kDosOk);
  ASSERT_EQ(second.Append(c), kDosOk);
  // The first handle's own last record ended at 8, but the second has since written up to 12. The
  // append must go by the file's present end, or it would overwrite CCCC.
  ASSERT_EQ(first.Append(b), kDosOk);
  EXPECT_EQ(Read("f.dat"), "AAAABBBBCCCCBBBB");
  TextAppender log(dos);
  // The log ends in an unfinished line and the byte 0x1A. The appender drops that byte and ends
  // the line before it adds its own, which gives "x\r\nline\r\n".
  Write("sysop.log", "x\x1A");
  ASSERT_EQ(log.Open(Path("SYSOP.LOG")), kDosOk);
  ASSERT_EQ(log.WriteLine("line"), kDosOk);
  EXPECT_EQ(Read("sysop.log"), "x\r\nline\r\n");
}

TEST_F(RealFileSystemTest, WatchReportsWhatOthersDoInTheDirectory) {
  std::filesystem::create_directory(Path("area"));
  int watch;
  ASSERT_EQ(fs_.Watch(Path("area"), &watch), kDosOk);
  Write("area/a.zip", "x");
  std::filesystem::create_directory(Path("area/sub"));
  // Moving a file out of the watched directory is reported as a removal, although the file lives
  // on elsewhere.
  std::filesystem::rename(Path("area/a.zip"), Path("b.zip"));
  std::vector<FsChange> changes;
  ASSERT_EQ(fs_.Changes(&changes), kDosOk);
  // One report for each of the three steps, in the order they happened; writing the data of a.zip
  // adds none.
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].kind, FsChange::kAdded);
  EXPECT_EQ(changes[0].name, "a.zip");
  EXPECT_EQ(changes[1].name, "sub");
  EXPECT_EQ(changes[1].type, FsType::kDirectory);
  EXPECT_EQ(changes[2].kind, FsChange::kRemoved);
  EXPECT_EQ(changes[2].watch, watch);
  // Reading the reports uses them up, so a second call finds none.
  ASSERT_EQ(fs_.Changes(&changes), kDosOk);
  EXPECT_TRUE(changes.empty());
  Dos dos(fs_);
  // Asked once before the file exists, so that the answers after it must take in the changes made
  // past this Dos.
  EXPECT_FALSE(DosFileExists(dos, Path("area/C.ZIP")));
  Write("area/c.zip", "x");
  EXPECT_TRUE(DosFileExists(dos, Path("area/C.ZIP")));
  std::filesystem::remove(Path("area/c.zip"));
  EXPECT_FALSE(DosFileExists(dos, Path("area/C.ZIP")));
}

// Whether another open of the file would have to wait for a lock of these bytes.
bool LockedByAnother(const std::string& path, off_t offset, off_t size) {
  // The probe needs an open of its own, because a lock does not conflict with requests made
  // through the open file that holds it.
  int fd = open(path.c_str(), O_RDWR);
  // Zeroing the whole structure matters: the F_OFD commands demand that l_pid be 0.
  struct flock probe = {};
  // A write lock conflicts with read and write locks alike, so either kind is found.
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = offset;
  probe.l_len = size;
  // If the lock could be had, the kernel sets l_type to F_UNLCK; otherwise it describes the lock
  // in the way. A failed open or query also counts as not locked.
  bool locked = fd >= 0 && fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  if (fd >= 0) close(fd);
  return locked;
}

TEST_F(RealFileSystemTest, ARangeLockHoldsItsBytesOnly) {
  // Three records of 585 bytes. The middle one, bytes 585 to 1169, is locked; its neighbours, 0 to
  // 584 and 1170 to 1754, must stay free.
  Write("user.lst", std::string(3 * 585, 'u'));
  int handle;
  ASSERT_EQ(fs_.Open(Path("user.lst"), FsOpen::kReadWrite, &handle), kDosOk);
  ASSERT_EQ(fs_.LockRange(handle, 585, 585), kDosOk);
  EXPECT_TRUE(LockedByAnother(Path("user.lst"), 585, 585));
  // A length of 0 means up to the end of the file, however long it is, so this probe meets the
  // middle record.
  EXPECT_TRUE(LockedByAnother(Path("user.lst"), 0, 0));  // the whole file
  EXPECT_FALSE(LockedByAnother(Path("user.lst"), 0, 585));
  EXPECT_FALSE(LockedByAnother(Path("user.lst"), 1170, 585));
  ASSERT_EQ(fs_.UnlockRange(handle, 585, 585), kDosOk);
  EXPECT_FALSE(LockedByAnother(Path("user.lst"), 0, 0));
  ASSERT_EQ(fs_.LockRange(handle, 0, 585), kDosOk);
  ASSERT_EQ(fs_.Close(handle), kDosOk);  // drops it
  EXPECT_FALSE(LockedByAnother(Path("user.lst"), 0, 0));
}

TEST_F(RealFileSystemTest, StatSizeSeesAnotherWritersAppendAndFlushSucceeds) {
  Write("files.dat", "abc");
  int handle;
  ASSERT_EQ(fs_.Open(Path("files.dat"), FsOpen::kReadWrite, &handle), kDosOk);
  uint64_t size = 0;
  ASSERT_EQ(fs_.StatSize(handle, &size), kDosOk);
  EXPECT_EQ(size, 3u);
  // Appended through a separate open, which the handle knows nothing of. The size must be asked
  // from the host again: 3 bytes before, 7 after.
  std::ofstream(Path("files.dat"), std::ios::binary | std::ios::app) << "defg";
  ASSERT_EQ(fs_.StatSize(handle, &size), kDosOk);
  EXPECT_EQ(size, 7u);
  // Writing at offset 7, just past the end, makes the file longer by one byte.
  ASSERT_EQ(fs_.WriteAt(handle, size, "h", 1), kDosOk);
  EXPECT_EQ(fs_.Flush(handle), kDosOk);
  EXPECT_EQ(Read("files.dat"), "abcdefgh");
  ASSERT_EQ(fs_.Close(handle), kDosOk);
  // A closed handle is answered with EBADF and not with the last known size.
  EXPECT_EQ(fs_.StatSize(handle, &size), EBADF);
  EXPECT_EQ(fs_.Flush(handle), EBADF);
}

// tmpfs is known to be local; /proc, standing in for a network file system here, is not.
TEST_F(RealFileSystemTest, LocalIsKnownFromAShortListOfFileSystems) {
  int handle;
  // Starts as true, so that the false below has to come from the call.
  bool local = true;
  ASSERT_EQ(fs_.Open("/proc/self/status", FsOpen::kRead, &handle), kDosOk);
  ASSERT_EQ(fs_.Local(handle, &local), kDosOk);
  EXPECT_FALSE(local);
  fs_.Close(handle);
  struct statfs info;
  // Where /dev/shm is missing or is not a tmpfs, the second half cannot be tested; the check on
  // /proc has already run by then.
  if (statfs("/dev/shm", &info) != 0 || info.f_type != TMPFS_MAGIC) {
    GTEST_SKIP() << "/dev/shm is no tmpfs";
  }
  // The process number keeps runs at the same time from sharing a file.
  std::string shm = "/dev/shm/tamberlo-local-" + std::to_string(getpid());
  std::ofstream(shm) << "x";
  ASSERT_EQ(fs_.Open(shm, FsOpen::kRead, &handle), kDosOk);
  ASSERT_EQ(fs_.Local(handle, &local), kDosOk);
  EXPECT_TRUE(local);
  fs_.Close(handle);
  // The file lies outside root_, so the fixture's destructor does not remove it.
  std::filesystem::remove(shm);
}

// Several processes append to one database and one log at once, as board nodes do. They
// all open the files before any writes: a line half-way into the log as a node opens it
// is the text appender's own test.
TEST_F(RealFileSystemTest, ConcurrentAppendsOfProcessesNeverOverwrite) {
  constexpr int kProcesses = 4;
  constexpr int kRecords = 200;
  constexpr int kSize = kFileListRecordSize;
  // One record of dashes to begin with, so the first append has an existing record that it must
  // not overwrite.
  Write("files.dat", std::string(kSize, '-'));
  Write("sysop.log", "");
  // Two pipes make the starting line: each child writes a byte to opened when its files are open,
  // then waits for one from go.
  int opened[2], go[2];
  ASSERT_EQ(pipe(opened), 0);
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Built after the fork, so each child opens the files for itself. Open files inherited from
      // the parent would be shared, and their locks would not keep the children apart.
      RealFileSystem fs;
      Dos dos(fs);
      RecordFile file(dos, kSize);
      TextAppender log(dos);
      bool ok = file.Open(Path("FILES.DAT")) == kDosOk && log.Open(Path("SYSOP.LOG")) == kDosOk;
      char byte = 0;
      // Told even after a failed open, so the test never waits for it.
      const bool told = write(opened[1], &byte, 1) == 1;
      // Blocks until the parent has heard from all the children.
      ok = ok && told && read(go[0], &byte, 1) == 1;
      // Each child fills its records with its own letter, from A for the first to D for the
      // fourth, so a mixed or overwritten record shows.
      std::vector<uint8_t> record(kSize, static_cast<uint8_t>('A' + p));
      for (int i = 0; ok && i < kRecords; ++i) {
        ok = file.Append(record.data()) == kDosOk &&
             log.WriteLine(std::string(60, static_cast<char>('A' + p))) == kDosOk;
      }
      // Leaves without running destructors: the child has a copy of the fixture, whose destructor
      // would delete root_ while the others still use it.
      _exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  char byte = 0;
  // One byte from each child, so the loop ends only when all of them have tried to open their
  // files.
  for (int p = 0; p < kProcesses; ++p) ASSERT_EQ(read(opened[0], &byte, 1), 1);
  // One byte for each child, written in one go; each child reads a single byte, so none is left
  // waiting.
  const std::string all_go(kProcesses, 'g');
  ASSERT_EQ(write(go[1], all_go.data(), all_go.size()), kProcesses);
  for (int fd : {opened[0], opened[1], go[0], go[1]}) close(fd);
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    // A child exits with 0 only if its opens and all its appends succeeded; one ended by a signal
    // fails here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string data = Read("files.dat");
  // The first record and 4 times 200 appended ones make 801 records. An overwritten record would
  // make the file shorter.
  ASSERT_EQ(data.size(), static_cast<size_t>(kSize) * (1 + kProcesses * kRecords));
  std::map<char, int> counts;
  // Starts after the record of dashes, which belongs to no child.
  for (size_t at = kSize; at < data.size(); at += kSize) {
    std::string record = data.substr(at, kSize);
    // All bytes must equal the first one; two appends mixed together would put two letters in one
    // record.
    EXPECT_EQ(record, std::string(kSize, record[0]));
    ++counts[record[0]];
  }
  for (int p = 0; p < kProcesses; ++p) EXPECT_EQ(counts[static_cast<char>('A' + p)], kRecords);
  std::string log = Read("sysop.log");
  // A line is 60 letters and the two bytes of its line end, so 800 lines make 49600 bytes.
  ASSERT_EQ(log.size(), 62u * kProcesses * kRecords);
  for (size_t at = 0; at < log.size(); at += 62) {
    EXPECT_EQ(log.substr(at, 62), std::string(60, log[at]) + "\r\n");
  }
}

}  // namespace
