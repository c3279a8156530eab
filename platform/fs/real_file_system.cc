// RealFileSystem: the host's system calls, each failure its errno value.
#include "platform/fs/real_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/fs/checked_move.h"

namespace {

// The errno value of the call that just failed; never 0, so that it reads as a failure.
int LastError() { return errno != 0 ? errno : EIO; }

// The call again for as long as a signal interrupts it (a FUSE or network file system
// can report EINTR for any call); its result, -1 with errno for a failure.
template <typename Call>
auto Uninterrupted(Call call) {
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

int64_t Nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

FsType TypeOf(mode_t mode) {
  if (S_ISREG(mode)) return FsType::kFile;
  if (S_ISDIR(mode)) return FsType::kDirectory;
  if (S_ISLNK(mode)) return FsType::kLink;
  if (S_ISFIFO(mode)) return FsType::kFifo;
  if (S_ISSOCK(mode)) return FsType::kSocket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FsType::kDevice;
  return FsType::kOther;
}

// The kind the directory's entry gives, without a look at the entry itself.
bool TypeOfEntry(unsigned char d_type, FsType* type) {
  switch (d_type) {
    case DT_REG:
      *type = FsType::kFile;
      return true;
    case DT_DIR:
      *type = FsType::kDirectory;
      return true;
    case DT_LNK:
      *type = FsType::kLink;
      return true;
    case DT_FIFO:
      *type = FsType::kFifo;
      return true;
    case DT_SOCK:
      *type = FsType::kSocket;
      return true;
    case DT_CHR:
    case DT_BLK:
      *type = FsType::kDevice;
      return true;
    default:
      return false;
  }
}

void FillStat(const struct stat& st, FsStat* stat_out) {
  stat_out->type = TypeOf(st.st_mode);
  stat_out->owner_writable = (st.st_mode & S_IWUSR) != 0;
  stat_out->size = static_cast<uint64_t>(st.st_size);
  stat_out->device = st.st_dev;
  stat_out->inode = st.st_ino;
  stat_out->links = st.st_nlink;
  stat_out->mtime_ns = Nanoseconds(st.st_mtim);
  stat_out->ctime_ns = Nanoseconds(st.st_ctim);
}

// The listing's buffer: a directory of 100,000 names takes a few reads of the largest.
constexpr size_t kListBufferMin = 32 * 1024;
constexpr size_t kListBufferMax = 4 * 1024 * 1024;

// Locks with open-file-description locks where the kernel has them: they belong to the
// handle, so closing another handle of the same file (a size query) does not drop them.
// Bytes [offset, offset + size); size 0: from offset to the end, however far it grows.
int SetLock(int handle, short type, bool wait, uint64_t offset = 0, uint64_t size = 0) {
  if (offset > static_cast<uint64_t>(INT64_MAX) || size > static_cast<uint64_t>(INT64_MAX)) {
    return EINVAL;
  }
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(size);
  for (;;) {
    if (fcntl(handle, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EINVAL) return LastError();
    break;
  }
  while (fcntl(handle, wait ? F_SETLKW : F_SETLK, &lock) != 0) {
    if (errno != EINTR) return LastError();
  }
  return 0;
}

// File systems whose files only this machine's kernel writes, so that what one process
// writes every other sees at once. The magic numbers of <linux/magic.h>, and of the two
// file systems built outside the kernel tree.
bool KnownLocal(unsigned long type) {
  constexpr unsigned long kZfsMagic = 0x2FC12FC1;
  constexpr unsigned long kBcachefsMagic = 0xCA451A4E;
  static constexpr unsigned long kLocal[] = {
      EXT4_SUPER_MAGIC,  // also ext2 and ext3
      XFS_SUPER_MAGIC,  BTRFS_SUPER_MAGIC, TMPFS_MAGIC, F2FS_SUPER_MAGIC, kZfsMagic, kBcachefsMagic,
  };
  return std::find(std::begin(kLocal), std::end(kLocal), type) != std::end(kLocal);
}

}  // namespace

namespace {

// A directory open for reading its entries, closed as it goes; handle < 0 (errno set) when
// it could not be opened.
struct OpenDirectory {
  explicit OpenDirectory(const std::string& dir)
      : handle(
            Uninterrupted([&] { return open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); })) {}
  ~OpenDirectory() {
    if (handle >= 0) close(handle);
  }
  OpenDirectory(const OpenDirectory&) = delete;
  OpenDirectory& operator=(const OpenDirectory&) = delete;
  const int handle;
};

// Reads the open directory's entries into a buffer of buffer_size, "." and ".." left out,
// each of its own kind, giving each to each.
int ReadEntries(int dir_handle, size_t buffer_size,
                const std::function<void(std::string_view, FsType)>& each) {
  std::unique_ptr<char[]> buffer(new char[buffer_size]);
  for (;;) {
    const long got = syscall(SYS_getdents64, dir_handle, buffer.get(), buffer_size);
    if (got < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (got == 0) break;
    for (long at = 0; at < got;) {
      // struct linux_dirent64: inode, offset, record length, type, the name.
      const char* record = buffer.get() + at;
      uint16_t length;
      std::memcpy(&length, record + 16, sizeof length);
      const unsigned char d_type = static_cast<unsigned char>(record[18]);
      const char* d_name = record + 19;
      at += length;
      // The name ends with its NUL within the record, padded after it.
      std::string_view name(d_name, strnlen(d_name, length - 19));
      if (name == "." || name == "..") continue;
      FsType type;
      if (!TypeOfEntry(d_type, &type)) {
        struct stat st;
        if (Uninterrupted([&] { return fstatat(dir_handle, d_name, &st, AT_SYMLINK_NOFOLLOW); }) !=
            0) {
          continue;  // gone
        }
        type = TypeOf(st.st_mode);
      }
      each(name, type);
    }
  }
  return 0;
}

}  // namespace

int RealFileSystem::List(const std::string& dir, FsListing* listing) {
  listing->Clear();
  const OpenDirectory opened(dir);
  if (opened.handle < 0) return LastError();
  const int dir_handle = opened.handle;
  // Room for as many names as the directory's size suggests (local file systems use
  // some 20 to 30 bytes a short name), so a large area's listing is not copied as it
  // grows (room not used costs no memory), and a buffer that takes a large directory in
  // a few reads.
  size_t buffer_size = kListBufferMin;
  struct stat dir_stat;
  if (Uninterrupted([&] { return fstat(dir_handle, &dir_stat); }) == 0 && dir_stat.st_size > 0) {
    const auto size = static_cast<size_t>(std::min<off_t>(dir_stat.st_size, off_t{1} << 26));
    // A name's entry takes at least 12 bytes on disk, so this many names at most: the
    // index adds room for the files moved in without copying the listing.
    listing->names.reserve(size / 12);
    listing->text.reserve(size);
    buffer_size = std::clamp<size_t>(size, kListBufferMin, kListBufferMax);
  }
  return ReadEntries(dir_handle, buffer_size,
                     [&](std::string_view name, FsType type) { listing->Add(name, type); });
}

int RealFileSystem::ListEach(const std::string& dir,
                             const std::function<void(std::string_view, FsType)>& each) {
  const OpenDirectory opened(dir);
  if (opened.handle < 0) return LastError();
  const int dir_handle = opened.handle;
  return ReadEntries(dir_handle, kListBufferMin, each);
}

bool RealFileSystem::InWatchedDir(const std::string& path, int* dir_handle,
                                  const char** name) const {
  if (handle_of_.empty()) return false;
  size_t cut = path.rfind('/');
  if (cut == std::string::npos) return false;
  std::string_view last = std::string_view(path).substr(cut + 1);
  if (last.empty() || last == "." || last == "..") return false;
  auto it =
      handle_of_.find(cut == 0 ? std::string_view("/") : std::string_view(path).substr(0, cut));
  if (it == handle_of_.end()) return false;
  *dir_handle = it->second;
  *name = path.c_str() + cut + 1;
  return true;
}

int RealFileSystem::Stat(const std::string& path, FsStat* stat_out) {
  struct stat st;
  int dir;
  const char* name;
  const bool in_watched = InWatchedDir(path, &dir, &name);
  int result = Uninterrupted(
      [&] { return in_watched ? fstatat(dir, name, &st, 0) : stat(path.c_str(), &st); });
  if (result != 0) return LastError();
  FillStat(st, stat_out);
  return 0;
}

int RealFileSystem::LinkStat(const std::string& path, FsStat* stat_out) {
  struct stat st;
  int dir;
  const char* name;
  const bool in_watched = InWatchedDir(path, &dir, &name);
  int result = Uninterrupted([&] {
    return in_watched ? fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) : lstat(path.c_str(), &st);
  });
  if (result != 0) return LastError();
  FillStat(st, stat_out);
  return 0;
}

int RealFileSystem::Open(const std::string& path, FsOpen mode, int* handle) {
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // a fifo must not block the open
  if (mode == FsOpen::kRead) flags |= O_RDONLY;
  if (mode == FsOpen::kReadWrite) flags |= O_RDWR;
  if (mode == FsOpen::kAppend) flags |= O_RDWR | O_APPEND;
  const int fd = Uninterrupted([&] { return open(path.c_str(), flags); });
  if (fd < 0) return LastError();
  struct stat st;
  if (Uninterrupted([&] { return fstat(fd, &st); }) != 0) {
    const int error = LastError();
    close(fd);
    return error;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return EACCES;
  }
  // O_NONBLOCK stays: it changes nothing for a regular file.
  *handle = fd;
  return 0;
}

// Not made again on EINTR: Linux has released the descriptor by then, and a second close
// could close one opened meanwhile. What it had to write went out before (every write
// under a lock is flushed before the lock goes), so an interrupted close is a close. The
// direct-I/O twin goes after the handle, whose close lets its locks go anyway.
int RealFileSystem::Close(int handle) {
  const int error = close(handle) == 0 || errno == EINTR ? 0 : LastError();
  if (auto twin = direct_twins_.find(handle); twin != direct_twins_.end()) {
    if (twin->second >= 0) close(twin->second);
    direct_twins_.erase(twin);
  }
  return error;
}

// The end as a seek gives it: cheaper than a stat, and every read and write here names
// its offset or goes at the end, so moving the file's position changes nothing.
int RealFileSystem::Size(int handle, uint64_t* size) {
  off_t end = lseek(handle, 0, SEEK_END);
  if (end < 0) return LastError();
  *size = static_cast<uint64_t>(end);
  return 0;
}

namespace {

// Whether the handle's file lies on a file system known to be local.
bool HandleOnLocal(int handle) {
  struct statfs info;
  return fstatfs(handle, &info) == 0 && KnownLocal(static_cast<unsigned long>(info.f_type));
}

}  // namespace

// Forced to ask the file system. A FUSE client may still answer from attributes it
// cached: GlusterFS's md-cache (performance.stat-prefetch, on by default) answers from
// its own for a second, stale while a client on another machine appends. A flush first
// (fdatasync) is a call it passes to the server, whose answer brings the attributes of
// the file as the server holds it, and that client keeps those: tried on GlusterFS 10
// with two clients, 400 of 400 sizes were right this way and 19 of 20 wrong without.
int RealFileSystem::StatSize(int handle, uint64_t* size) {
  if (!HandleOnLocal(handle)) {
    while (fdatasync(handle) != 0) {
      if (errno == EINTR) continue;
      if (errno == EINVAL || errno == EROFS) break;  // nothing to flush there
      return LastError();
    }
  }
  struct statx st;
  if (Uninterrupted([&] {
        return statx(handle, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &st);
      }) == 0) {
    *size = st.stx_size;
    return 0;
  }
  if (errno != ENOSYS && errno != EINVAL && errno != EPERM) return LastError();
  struct stat plain;
  if (Uninterrupted([&] { return fstat(handle, &plain); }) != 0) return LastError();
  *size = static_cast<uint64_t>(plain.st_size);
  return 0;
}

namespace {

// Direct I/O wants its buffer, offset and length aligned; this covers every file system.
constexpr size_t kDirectAlign = 4096;

}  // namespace

// On a file system not known to be local, a FUSE or network client keeps what it read
// while it takes the file's attributes for current (a second on GlusterFS's mount: the
// kernel's page cache, and quick-read's copy of a small file in the client), even under a
// lock another machine wrote under. The read goes through a second descriptor of the
// file opened for direct I/O, which the client passes to the server as it is asked; that
// descriptor stays open until the file's own handle is closed, since its close could let
// go of the handle's locks where a FUSE server holds them as its own (bindfs does). Tried
// on GlusterFS 10, two clients crediting one USER.LST record in turn: 1,000 of 1,000
// right, against 51 of 100 through the caches; with md-cache off, the same caller's
// credits on two clients were lost in half the test rounds until quick-read was made to
// drop its copy, and in none of 6 since. Where direct I/O is refused, the cached
// pages are dropped (posix_fadvise) and read again.
int RealFileSystem::ReadFresh(int handle, uint64_t offset, void* data, size_t size, size_t* done) {
  *done = 0;
  if (HandleOnLocal(handle)) return ReadAt(handle, offset, data, size, done);
  // The file's attributes asked afresh first, so the client's caches see it changed.
  uint64_t now = 0;
  if (int error = StatSize(handle, &now)) return error;
  // An allocation of the bytes that keeps the size changes nothing in the file, and makes
  // GlusterFS's quick-read drop its copy of a small file, which it would otherwise serve
  // even to direct I/O while md-cache is off. Refused where there is no such call.
  if (size > 0 && offset <= static_cast<uint64_t>(INT64_MAX) - size) {
    while (fallocate(handle, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                     static_cast<off_t>(size)) != 0 &&
           errno == EINTR) {
    }
  }
  auto twin = direct_twins_.find(handle);
  if (twin == direct_twins_.end()) {
    const std::string self = "/proc/self/fd/" + std::to_string(handle);
    int direct;
    do {
      direct = open(self.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (direct < 0 && errno == EINTR);
    if (direct < 0 && errno != EINVAL && errno != EOPNOTSUPP) return LastError();
    twin = direct_twins_.emplace(handle, direct).first;
  }
  if (twin->second < 0) {
    posix_fadvise(handle, static_cast<off_t>(offset), static_cast<off_t>(size),
                  POSIX_FADV_DONTNEED);
    return ReadAt(handle, offset, data, size, done);
  }
  const uint64_t start = offset / kDirectAlign * kDirectAlign;
  const size_t span = (offset + size - start + kDirectAlign - 1) / kDirectAlign * kDirectAlign;
  void* buffer = nullptr;
  if (posix_memalign(&buffer, kDirectAlign, span) != 0) throw std::bad_alloc();
  size_t got = 0;
  int error = ReadAt(twin->second, start, buffer, span, &got);
  if (error == 0 && got > offset - start) {
    *done = std::min<size_t>(size, got - (offset - start));
    std::memcpy(data, static_cast<char*>(buffer) + (offset - start), *done);
  }
  std::free(buffer);
  return error;
}

int RealFileSystem::ReadAt(int handle, uint64_t offset, void* data, size_t size, size_t* done) {
  *done = 0;
  auto* bytes = static_cast<char*>(data);
  while (*done < size) {
    ssize_t got = pread(handle, bytes + *done, size - *done, static_cast<off_t>(offset + *done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (got == 0) break;
    *done += static_cast<size_t>(got);
  }
  return 0;
}

// No test that the file is a regular one: the read does not block, and a caller that
// goes on to open the file does so through Open, which makes it.
int RealFileSystem::ReadStart(const std::string& path, void* data, size_t size, size_t* done) {
  *done = 0;
  int dir;
  const char* name;
  // An upload swapped for a link after the scan is not read through it.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
  const bool in_watched = InWatchedDir(path, &dir, &name);
  const int fd = Uninterrupted(
      [&] { return in_watched ? openat(dir, name, flags) : open(path.c_str(), flags); });
  if (fd < 0) return LastError();
  const int error = ReadAt(fd, 0, data, size, done);
  close(fd);
  return error;
}

int RealFileSystem::WriteAt(int handle, uint64_t offset, const void* data, size_t size) {
  size_t done = 0;
  auto* bytes = static_cast<const char*>(data);
  while (done < size) {
    ssize_t put = pwrite(handle, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (put == 0) return ENOSPC;
    done += static_cast<size_t>(put);
  }
  return 0;
}

int RealFileSystem::Append(int handle, const void* data, size_t size) {
  ssize_t put;
  do {
    put = write(handle, data, size);
  } while (put < 0 && errno == EINTR);
  if (put < 0) return LastError();
  if (static_cast<size_t>(put) == size) return 0;
  // A short append means the disk is full; writing the rest later could let another
  // node's line in between. The part that fitted is cut off again, so the file keeps
  // whole lines only, unless another writer has appended after it meanwhile.
  off_t end = lseek(handle, 0, SEEK_CUR);
  struct stat st;
  if (SetLock(handle, F_WRLCK, true) == 0) {
    if (end >= put && fstat(handle, &st) == 0 && st.st_size == end) {
      int cut = ftruncate(handle, end - put);
      (void)cut;  // the disk-full report is what counts
    }
    SetLock(handle, F_UNLCK, false);
  }
  return ENOSPC;
}

int RealFileSystem::Truncate(int handle, uint64_t size) {
  return Uninterrupted([&] { return ftruncate(handle, static_cast<off_t>(size)); }) == 0
             ? 0
             : LastError();
}

int RealFileSystem::Lock(int handle) { return SetLock(handle, F_WRLCK, true); }

namespace {

// Sent to the thread that waits for a lock, to end its wait: its handler does nothing and
// asks no restart, so the wait returns EINTR.
int WakeSignal() { return SIGRTMIN + 1; }

extern "C" void IgnoreWake(int) {}

void InstallWakeHandler() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = IgnoreWake;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    return sigaction(WakeSignal(), &action, nullptr) == 0;
  }();
  (void)installed;
}

// The lock's wait, ended by EINTR once abandon is set.
int WaitForLock(int handle, const std::atomic<bool>& abandon, bool* taken) {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  for (int command : {F_OFD_SETLKW, F_SETLKW}) {
    for (;;) {
      if (abandon.load()) return 0;
      if (fcntl(handle, command, &lock) == 0) {
        *taken = true;
        return 0;
      }
      if (errno == EINTR) continue;
      if (command == F_OFD_SETLKW && errno == EINVAL) break;
      return LastError();
    }
  }
  return 0;
}

}  // namespace

// The wait is made on a thread of its own while this one watches wake_fd, since a lock's
// wait cannot be watched with other descriptors; a signal to that thread ends it.
int RealFileSystem::LockUnlessWoken(int handle, int wake_fd, bool* taken) {
  *taken = false;
  if (wake_fd < 0) {
    *taken = true;
    return Lock(handle);
  }
  if (int error = TryLock(handle, taken); error != 0 || *taken) return error;
  pollfd wake{wake_fd, POLLIN, 0};
  if (poll(&wake, 1, 0) > 0) return 0;
  int done[2];
  if (pipe2(done, O_CLOEXEC) != 0) return LastError();
  InstallWakeHandler();
  std::atomic<bool> abandon{false};
  bool got = false;
  int result = 0;
  std::thread waiter([&] {
    result = WaitForLock(handle, abandon, &got);
    const char byte = 1;
    ssize_t ignored = write(done[1], &byte, 1);
    (void)ignored;
  });
  pollfd looks[2] = {{done[0], POLLIN, 0}, {wake_fd, POLLIN, 0}};
  while (poll(looks, 2, -1) < 0 && errno == EINTR) {
  }
  if ((looks[0].revents & POLLIN) == 0) {
    abandon.store(true);
    // Until the thread has seen it: a signal that lands before its wait begins is lost,
    // so it goes again.
    do {
      pthread_kill(waiter.native_handle(), WakeSignal());
    } while (poll(looks, 1, 10) <= 0);
  }
  waiter.join();
  close(done[0]);
  close(done[1]);
  *taken = got;
  return result;
}

int RealFileSystem::TryLock(int handle, bool* taken) {
  int error = SetLock(handle, F_WRLCK, false);
  *taken = error == 0;
  if (!*taken && (errno == EAGAIN || errno == EACCES)) return 0;
  return error;
}

int RealFileSystem::Unlock(int handle) { return SetLock(handle, F_UNLCK, false); }

int RealFileSystem::LockRange(int handle, uint64_t offset, uint64_t size) {
  if (size == 0) return 0;
  return SetLock(handle, F_WRLCK, true, offset, size);
}

int RealFileSystem::UnlockRange(int handle, uint64_t offset, uint64_t size) {
  if (size == 0) return 0;
  return SetLock(handle, F_UNLCK, false, offset, size);
}

int RealFileSystem::Flush(int handle) {
  while (fdatasync(handle) != 0) {
    if (errno == EINTR) continue;
    if (errno == EINVAL) return 0;  // nothing there keeps data to be flushed
    return LastError();
  }
  return 0;
}

int RealFileSystem::Local(int handle, bool* local) {
  struct statfs info;
  if (Uninterrupted([&] { return fstatfs(handle, &info); }) != 0) return LastError();
  *local = KnownLocal(static_cast<unsigned long>(info.f_type));
  return 0;
}

namespace {

// The calls of one move, each entry named by its directory's handle and its name where
// the directory is watched, by its path otherwise.
class RealMoveCalls : public MoveCalls {
 public:
  struct Entry {
    int dir = AT_FDCWD;
    const char* name = nullptr;
  };
  RealMoveCalls(Entry from, Entry to) : from_(from), to_(to) {}
  // An interrupted call is made again; one the file system carried out before it was
  // interrupted then fails, and the move checks what it left (checked_move.h).
  int RenameNoReplace() override {
    return Result(Uninterrupted(
        [&] { return renameat2(from_.dir, from_.name, to_.dir, to_.name, RENAME_NOREPLACE); }));
  }
  int Link() override {
    return Result(
        Uninterrupted([&] { return linkat(from_.dir, from_.name, to_.dir, to_.name, 0); }));
  }
  int UnlinkSource() override {
    return Result(Uninterrupted([&] { return unlinkat(from_.dir, from_.name, 0); }));
  }
  int Rename() override {
    return Result(
        Uninterrupted([&] { return renameat(from_.dir, from_.name, to_.dir, to_.name); }));
  }
  int Identify(bool target, Id* id) override {
    const Entry& entry = target ? to_ : from_;
    struct stat st;
    if (Uninterrupted([&] { return fstatat(entry.dir, entry.name, &st, AT_SYMLINK_NOFOLLOW); }) !=
        0) {
      return errno;
    }
    *id = {st.st_dev, st.st_ino};
    return 0;
  }

 private:
  static int Result(int result) { return result == 0 ? 0 : errno; }
  Entry from_, to_;
};

}  // namespace

int RealFileSystem::Rename(const std::string& from, const std::string& to) {
  RealMoveCalls::Entry source{AT_FDCWD, from.c_str()}, target{AT_FDCWD, to.c_str()};
  if (!InWatchedDir(from, &source.dir, &source.name) ||
      !InWatchedDir(to, &target.dir, &target.name)) {
    source = {AT_FDCWD, from.c_str()};
    target = {AT_FDCWD, to.c_str()};
  }
  RealMoveCalls calls(source, target);
  return MoveWithoutReplacing(calls);
}

int RealFileSystem::Unlink(const std::string& path) {
  int dir;
  const char* name;
  const bool in_watched = InWatchedDir(path, &dir, &name);
  int result =
      Uninterrupted([&] { return in_watched ? unlinkat(dir, name, 0) : unlink(path.c_str()); });
  return result == 0 ? 0 : LastError();
}

int RealFileSystem::ChangeDir(const std::string& dir) {
  if (Uninterrupted([&] { return chdir(dir.c_str()); }) == 0) return 0;
  return LastError();
}

int RealFileSystem::CurrentDir(std::string* dir) {
  std::string buffer(PATH_MAX, '\0');
  char* got;
  do {
    got = getcwd(buffer.data(), buffer.size());
  } while (got == nullptr && errno == EINTR);
  if (got == nullptr) return LastError();
  buffer.resize(buffer.find('\0'));
  *dir = buffer;
  return 0;
}

RealFileSystem::~RealFileSystem() {
  for (auto& [handle, twin] : direct_twins_) {
    if (twin >= 0) close(twin);
  }
  for (auto& [watch, dir] : dir_handles_) close(dir.handle);
  if (notify_ >= 0) close(notify_);
}

void RealFileSystem::CloseDirHandle(int watch) {
  auto it = dir_handles_.find(watch);
  if (it == dir_handles_.end()) return;
  handle_of_.erase(it->second.dir);
  close(it->second.handle);
  dir_handles_.erase(it);
}

int RealFileSystem::Watch(const std::string& dir, int* watch) {
  // Reports cover only the changes made through this machine's kernel: only a directory
  // that no other machine can change is watched.
  bool local = false;
  if (int error = LocalPath(dir, &local)) return error;
  if (!local) return EOPNOTSUPP;
  if (notify_ < 0) {
    notify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notify_ < 0) return LastError();
  }
  int handle = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  int added = inotify_add_watch(notify_, dir.c_str(),
                                IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
  if (added < 0) {
    int error = LastError();
    if (handle >= 0) close(handle);
    return error;
  }
  *watch = added;
  // The handle is kept only when it holds the directory that is watched: one that
  // another process put in its place meanwhile is not.
  struct stat held, watched;
  bool same = handle >= 0 && fstat(handle, &held) == 0 && stat(dir.c_str(), &watched) == 0 &&
              held.st_dev == watched.st_dev && held.st_ino == watched.st_ino;
  if (same && dir_handles_.count(added) == 0 && handle_of_.count(dir) == 0) {
    dir_handles_[added] = {dir, handle};
    handle_of_.emplace(dir, handle);
  } else if (handle >= 0) {
    close(handle);
  }
  return 0;
}

int RealFileSystem::LocalPath(const std::string& path, bool* local) {
  struct statfs info;
  if (Uninterrupted([&] { return statfs(path.c_str(), &info); }) != 0) return LastError();
  *local = KnownLocal(static_cast<unsigned long>(info.f_type));
  return 0;
}

void RealFileSystem::Unwatch(int watch) {
  CloseDirHandle(watch);
  if (notify_ >= 0) inotify_rm_watch(notify_, watch);
}

void RealFileSystem::UnwatchAll() {
  while (!dir_handles_.empty()) CloseDirHandle(dir_handles_.begin()->first);
  // Closing the instance ends its watches and waits until the kernel has freed them, so
  // that a caller's hang-up soon after does not wait for it at the exit.
  if (notify_ >= 0) close(notify_);
  notify_ = -1;
}

int RealFileSystem::Changes(std::vector<FsChange>* changes) {
  changes->clear();
  if (notify_ < 0) return 0;
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    ssize_t got = read(notify_, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return 0;
      return LastError();
    }
    for (ssize_t at = 0; at < got;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      std::string name(buffer + at + sizeof event, strnlen(buffer + at + sizeof event, event.len));
      at += static_cast<ssize_t>(sizeof event + event.len);
      FsChange change;
      change.watch = event.wd;
      change.name = std::move(name);
      change.type = (event.mask & IN_ISDIR) != 0 ? FsType::kDirectory : FsType::kFile;
      if ((event.mask & IN_Q_OVERFLOW) != 0) {
        change.watch = -1;
        change.kind = FsChange::kLost;
        // A lost report may have told of a directory moved: no handle is trusted.
        while (!dir_handles_.empty()) CloseDirHandle(dir_handles_.begin()->first);
      } else if ((event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
        change.kind = FsChange::kLost;
        CloseDirHandle(event.wd);  // at once: the path may name another directory now
      } else if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
        change.kind = FsChange::kAdded;
      } else if ((event.mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
        change.kind = FsChange::kRemoved;
      } else {
        continue;
      }
      changes->push_back(std::move(change));
    }
    // A read that did not fill the buffer emptied the queue.
    if (static_cast<size_t>(got) < sizeof buffer - sizeof(inotify_event) - NAME_MAX - 1) {
      return 0;
    }
  }
}
