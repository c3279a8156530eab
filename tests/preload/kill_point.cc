// Preloaded into the program by end-to-end tests: the process kills itself with SIGKILL at
// one chosen system call (RunSpec::kill_at), or one chosen call fails with a chosen errno
// (RunSpec::fail_at), so a test ends or fails a run at an exact point of its work however
// loaded the machine is.
//
// TAMBERLO_KILL_AT holds "WHEN CALL N [NAME]": WHEN is before or after, CALL is rename
// (renameat2), link (linkat), unlink (unlink, unlinkat) or pwrite, N counts the calls from 1, and
// NAME, when given, counts only the calls on a file whose last path component is NAME (a
// rename's or link's new name, the name unlinked, the file a pwrite writes).
//
// With TAMBERLO_NO_RENAME_NOREPLACE set, renameat2 refuses RENAME_NOREPLACE (EINVAL), as
// GlusterFS does, so the program moves a file by a link and an unlink.
//
// TAMBERLO_FAIL_AT holds "CALL N ERRNO [NAME]": the N-th call of CALL (on NAME, as
// above; a call on a descriptor counts by the file it names) returns -1 with errno ERRNO
// (EIO, EINTR, ENOSPC, ...) without being made, except close, which closes the
// descriptor first, as Linux does when it reports EINTR or EIO for a close. CALL is one of
// the names in kFailable (stat stands for stat and fstatat, rename for renameat2 and
// renameat, unlink for unlink and unlinkat).
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Point {
  bool set = false;
  bool after = false;  // kill points only
  char call[16] = {};
  int nth = 0;
  int error = 0;  // fail points only
  char name[256] = {};
  int seen = 0;
};

struct ErrnoName {
  const char* name;
  int value;
};

constexpr ErrnoName kErrnos[] = {
    {"EIO", EIO},       {"EINTR", EINTR},   {"EAGAIN", EAGAIN}, {"ENOMEM", ENOMEM},
    {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EACCES", EACCES}, {"EPERM", EPERM},
    {"EROFS", EROFS},   {"ENOLCK", ENOLCK}, {"ESTALE", ESTALE}, {"ENOTCONN", ENOTCONN},
    {"EBADF", EBADF},   {"EMFILE", EMFILE}, {"ENOENT", ENOENT}, {"ETIMEDOUT", ETIMEDOUT},
};

Point ParseKill() {
  Point point;
  const char* spec = std::getenv("TAMBERLO_KILL_AT");
  char when[16] = {};
  if (spec == nullptr ||
      std::sscanf(spec, "%15s %15s %d %255s", when, point.call, &point.nth, point.name) < 3) {
    return point;
  }
  point.set = true;
  point.after = std::strcmp(when, "after") == 0;
  return point;
}

Point ParseFail() {
  Point point;
  const char* spec = std::getenv("TAMBERLO_FAIL_AT");
  char error[16] = {};
  if (spec == nullptr ||
      std::sscanf(spec, "%15s %d %15s %255s", point.call, &point.nth, error, point.name) < 3) {
    return point;
  }
  for (const ErrnoName& e : kErrnos) {
    if (std::strcmp(e.name, error) == 0) point.error = e.value;
  }
  point.set = point.error != 0;
  return point;
}

Point& Kill() {
  static Point point = ParseKill();
  return point;
}

Point& Fail() {
  static Point point = ParseFail();
  return point;
}

const char* LastComponent(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// The last component of the file a descriptor names; empty when it names none.
bool NameOfFd(int fd, char* name, size_t size) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length < 0) return false;
  path[length] = '\0';
  const char* last = LastComponent(path);
  const size_t length_kept = std::min(std::strlen(last), size - 1);
  std::memcpy(name, last, length_kept);
  name[length_kept] = '\0';
  return true;
}

// True when this call (of the point's CALL, on path or fd) is the point's N-th.
bool Chosen(Point& point, const char* call, const char* path, int fd = -1) {
  if (!point.set || std::strcmp(point.call, call) != 0) return false;
  if (point.name[0] != '\0') {
    char fd_name[256];
    if (path == nullptr && (fd < 0 || !NameOfFd(fd, fd_name, sizeof fd_name))) return false;
    if (std::strcmp(path != nullptr ? LastComponent(path) : fd_name, point.name) != 0) {
      return false;
    }
  }
  return ++point.seen == point.nth;
}

// The chosen call fails: errno set, -1 returned by the caller.
bool Failing(const char* call, const char* path, int fd = -1) {
  if (!Chosen(Fail(), call, path, fd)) return false;
  errno = Fail().error;
  return true;
}

void Die() {
  kill(getpid(), SIGKILL);
  for (;;) pause();
}

template <typename F>
F Next(const char* symbol) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, symbol));
}

}  // namespace

extern "C" {

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  using Fn = int (*)(int, const char*, int, const char*, unsigned);
  static Fn next = Next<Fn>("renameat2");
  if ((flags & RENAME_NOREPLACE) != 0 && std::getenv("TAMBERLO_NO_RENAME_NOREPLACE") != nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (Failing("rename", to)) return -1;
  bool chosen = Chosen(Kill(), "rename", to);
  if (chosen && !Kill().after) Die();
  int result = next(from_dir, from, to_dir, to, flags);
  if (chosen) Die();
  return result;
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  using Fn = int (*)(int, const char*, int, const char*);
  static Fn next = Next<Fn>("renameat");
  if (Failing("rename", to)) return -1;
  return next(from_dir, from, to_dir, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  using Fn = int (*)(int, const char*, int, const char*, int);
  static Fn next = Next<Fn>("linkat");
  if (Failing("link", to)) return -1;
  bool chosen = Chosen(Kill(), "link", to);
  if (chosen && !Kill().after) Die();
  int result = next(from_dir, from, to_dir, to, flags);
  if (chosen) Die();
  return result;
}

int unlink(const char* path) {
  using Fn = int (*)(const char*);
  static Fn next = Next<Fn>("unlink");
  if (Failing("unlink", path)) return -1;
  bool chosen = Chosen(Kill(), "unlink", path);
  if (chosen && !Kill().after) Die();
  int result = next(path);
  if (chosen) Die();
  return result;
}

int unlinkat(int dir, const char* path, int flags) {
  using Fn = int (*)(int, const char*, int);
  static Fn next = Next<Fn>("unlinkat");
  if (Failing("unlink", path)) return -1;
  bool chosen = Chosen(Kill(), "unlink", path);
  if (chosen && !Kill().after) Die();
  int result = next(dir, path, flags);
  if (chosen) Die();
  return result;
}

int stat(const char* path, struct stat* st) {
  using Fn = int (*)(const char*, struct stat*);
  static Fn next = Next<Fn>("stat");
  if (Failing("stat", path)) return -1;
  return next(path, st);
}

int lstat(const char* path, struct stat* st) {
  using Fn = int (*)(const char*, struct stat*);
  static Fn next = Next<Fn>("lstat");
  if (Failing("lstat", path)) return -1;
  return next(path, st);
}

int fstatat(int dir, const char* path, struct stat* st, int flags) {
  using Fn = int (*)(int, const char*, struct stat*, int);
  static Fn next = Next<Fn>("fstatat");
  if (Failing((flags & AT_SYMLINK_NOFOLLOW) != 0 ? "lstat" : "stat", path)) return -1;
  return next(dir, path, st, flags);
}

int fstat(int fd, struct stat* st) {
  using Fn = int (*)(int, struct stat*);
  static Fn next = Next<Fn>("fstat");
  if (Failing("fstat", nullptr, fd)) return -1;
  return next(fd, st);
}

int statx(int dir, const char* path, int flags, unsigned mask, struct statx* st) {
  using Fn = int (*)(int, const char*, int, unsigned, struct statx*);
  static Fn next = Next<Fn>("statx");
  const bool by_fd = path[0] == '\0';
  if (Failing("statx", by_fd ? nullptr : path, by_fd ? dir : -1)) return -1;
  return next(dir, path, flags, mask, st);
}

int open(const char* path, int flags, ...) {
  using Fn = int (*)(const char*, int, ...);
  static Fn next = Next<Fn>("open");
  mode_t mode = 0;
  if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if (Failing("open", path)) return -1;
  return next(path, flags, mode);
}

int close(int fd) {
  using Fn = int (*)(int);
  static Fn next = Next<Fn>("close");
  if (Chosen(Fail(), "close", nullptr, fd)) {
    next(fd);
    errno = Fail().error;
    return -1;
  }
  return next(fd);
}

ssize_t pread64(int fd, void* data, size_t size, off_t offset) {
  using Fn = ssize_t (*)(int, void*, size_t, off_t);
  static Fn next = Next<Fn>("pread64");
  if (Failing("pread", nullptr, fd)) return -1;
  return next(fd, data, size, offset);
}

ssize_t pread(int fd, void* data, size_t size, off_t offset) {
  return pread64(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
  using Fn = ssize_t (*)(int, const void*, size_t, off_t);
  static Fn next = Next<Fn>("pwrite64");
  if (Failing("pwrite", nullptr, fd)) return -1;
  bool chosen = Chosen(Kill(), "pwrite", nullptr, fd);
  if (chosen && !Kill().after) Die();
  ssize_t result = next(fd, data, size, offset);
  if (chosen) Die();
  return result;
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  return pwrite64(fd, data, size, offset);
}

ssize_t write(int fd, const void* data, size_t size) {
  using Fn = ssize_t (*)(int, const void*, size_t);
  static Fn next = Next<Fn>("write");
  if (Failing("write", nullptr, fd)) return -1;
  return next(fd, data, size);
}

int fdatasync(int fd) {
  using Fn = int (*)(int);
  static Fn next = Next<Fn>("fdatasync");
  if (Failing("fdatasync", nullptr, fd)) return -1;
  return next(fd);
}

int ftruncate(int fd, off_t size) {
  using Fn = int (*)(int, off_t);
  static Fn next = Next<Fn>("ftruncate");
  if (Failing("ftruncate", nullptr, fd)) return -1;
  return next(fd, size);
}

char* getcwd(char* buffer, size_t size) {
  using Fn = char* (*)(char*, size_t);
  static Fn next = Next<Fn>("getcwd");
  if (Failing("getcwd", nullptr)) return nullptr;
  return next(buffer, size);
}

}  // extern "C"
