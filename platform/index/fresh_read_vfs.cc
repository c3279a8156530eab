#include "platform/index/fresh_read_vfs.h"

#include <errno.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// Direct I/O wants its buffer, offset and length aligned; this covers every file system.
constexpr sqlite3_int64 kAlign = 4096;

sqlite3_vfs* g_real = nullptr;

struct FreshFile {
  sqlite3_file base;  // its methods are kMethods
  int direct = -1;    // O_DIRECT, read only; -1: refused
  int plain = -1;     // read only: sizes, and the pages dropped where direct I/O is refused
  // A journal's two descriptors are opened at its first read or size, unless this node
  // wrote it first: then it is its own transaction's journal, whose bytes its own client
  // holds as written, and plain reads serve. A journal read first is another's, left hot.
  const char* journal = nullptr;
  sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

FreshFile* Fresh(sqlite3_file* file) { return reinterpret_cast<FreshFile*>(file); }
sqlite3_file* Real(sqlite3_file* file) { return Fresh(file)->Real(); }

int Retried(const auto& call) {
  int rc;
  do {
    rc = call();
  } while (rc < 0 && errno == EINTR);
  return rc;
}

// The bytes at [offset, offset + amount) through the direct descriptor: -1 with errno
// set, else the count read (short at the end of the file).
ssize_t ReadDirect(int fd, void* out, int amount, sqlite3_int64 offset) {
  const sqlite3_int64 start = offset / kAlign * kAlign;
  const sqlite3_int64 end = (offset + amount + kAlign - 1) / kAlign * kAlign;
  const size_t length = static_cast<size_t>(end - start);
  std::unique_ptr<void, decltype(&std::free)> bounce(std::aligned_alloc(kAlign, length),
                                                     &std::free);
  if (!bounce) {
    errno = ENOMEM;
    return -1;
  }
  size_t got = 0;
  while (got < length) {
    const ssize_t n =
        pread(fd, static_cast<char*>(bounce.get()) + got, length - got, start + off_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  const size_t skip = static_cast<size_t>(offset - start);
  const size_t useful = got > skip ? std::min(got - skip, static_cast<size_t>(amount)) : 0;
  std::memcpy(out, static_cast<char*>(bounce.get()) + skip, useful);
  return static_cast<ssize_t>(useful);
}

void OpenFresh(FreshFile* f, const char* name) {
  f->direct = Retried([&] { return open(name, O_RDONLY | O_DIRECT | O_CLOEXEC | O_NOCTTY); });
  f->plain = Retried([&] { return open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY); });
}

// A journal not written by this node is read afresh from here on.
void FreshJournal(FreshFile* f) {
  if (f->journal == nullptr) return;
  OpenFresh(f, f->journal);
  f->journal = nullptr;
}

int Read(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
  FreshFile* f = Fresh(file);
  FreshJournal(f);
  if (f->direct >= 0) {
    const ssize_t n = ReadDirect(f->direct, out, amount, offset);
    if (n >= 0) {
      if (n == amount) return SQLITE_OK;
      // SQLite wants the rest of a short read zeroed.
      std::memset(static_cast<char*>(out) + n, 0, static_cast<size_t>(amount - n));
      return SQLITE_IOERR_SHORT_READ;
    }
    if (errno != EINVAL) return SQLITE_IOERR_READ;
    close(f->direct);  // refused after all: the pages dropped from here on
    f->direct = -1;
  }
  if (f->plain >= 0) posix_fadvise(f->plain, offset, amount, POSIX_FADV_DONTNEED);
  return Real(file)->pMethods->xRead(Real(file), out, amount, offset);
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  FreshFile* f = Fresh(file);
  FreshJournal(f);
  if (f->plain < 0) return Real(file)->pMethods->xFileSize(Real(file), size);
  // The flush makes the client take the server's attributes, which the forced statx
  // then reads.
  Retried([&] { return fdatasync(f->plain); });
  struct statx st;
  if (Retried([&] {
        return statx(f->plain, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &st);
      }) == 0) {
    *size = static_cast<sqlite3_int64>(st.stx_size);
    return SQLITE_OK;
  }
  return Real(file)->pMethods->xFileSize(Real(file), size);
}

int Close(sqlite3_file* file) {
  FreshFile* f = Fresh(file);
  if (f->direct >= 0) close(f->direct);
  if (f->plain >= 0) close(f->plain);
  f->direct = f->plain = -1;
  return Real(file)->pMethods->xClose(Real(file));
}

// Never mapped: a mapping would be the client's cache again.
int Fetch(sqlite3_file*, sqlite3_int64, int, void** pages) {
  *pages = nullptr;
  return SQLITE_OK;
}
int Unfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

#define FORWARD(method, ...) Real(file)->pMethods->method(Real(file), __VA_ARGS__)

const sqlite3_io_methods kMethods = {
    3,
    &Close,
    &Read,
    [](sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
      Fresh(file)->journal = nullptr;  // this node's own journal: never read afresh
      return FORWARD(xWrite, data, amount, offset);
    },
    [](sqlite3_file* file, sqlite3_int64 size) { return FORWARD(xTruncate, size); },
    [](sqlite3_file* file, int flags) { return FORWARD(xSync, flags); },
    &FileSize,
    [](sqlite3_file* file, int lock) { return FORWARD(xLock, lock); },
    [](sqlite3_file* file, int lock) { return FORWARD(xUnlock, lock); },
    [](sqlite3_file* file, int* reserved) { return FORWARD(xCheckReservedLock, reserved); },
    [](sqlite3_file* file, int op, void* arg) { return FORWARD(xFileControl, op, arg); },
    [](sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); },
    [](sqlite3_file* file) { return Real(file)->pMethods->xDeviceCharacteristics(Real(file)); },
    // Never WAL: no shared memory is asked for.
    [](sqlite3_file*, int, int, int, void volatile** memory) {
      *memory = nullptr;
      return SQLITE_IOERR_SHMMAP;
    },
    [](sqlite3_file*, int, int, int) { return SQLITE_IOERR_SHMLOCK; },
    [](sqlite3_file*) {},
    [](sqlite3_file*, int) { return SQLITE_OK; },
    &Fetch,
    &Unfetch,
};

#undef FORWARD

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  FreshFile* f = Fresh(file);
  f->base.pMethods = nullptr;
  f->direct = f->plain = -1;
  f->journal = nullptr;
  const int rc = g_real->xOpen(g_real, name, f->Real(), flags, out_flags);
  if (rc != SQLITE_OK) return rc;
  // SQLite keeps the name until the file is closed.
  if (name != nullptr && (flags & SQLITE_OPEN_MAIN_DB) != 0) OpenFresh(f, name);
  if (name != nullptr && (flags & SQLITE_OPEN_MAIN_JOURNAL) != 0) f->journal = name;
  f->base.pMethods = &kMethods;
  return SQLITE_OK;
}

sqlite3_vfs g_vfs;

}  // namespace

const char* FreshReadVfs() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_real = sqlite3_vfs_find(nullptr);
    g_vfs = *g_real;
    g_vfs.iVersion = std::min(g_real->iVersion, 3);
    g_vfs.szOsFile = static_cast<int>(sizeof(FreshFile)) + g_real->szOsFile;
    g_vfs.pNext = nullptr;
    g_vfs.zName = "tamberlo-fresh";
    g_vfs.pAppData = nullptr;
    g_vfs.xOpen = &Open;
    sqlite3_vfs_register(&g_vfs, 0);
  });
  return g_vfs.zName;
}
