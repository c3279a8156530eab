/*
 * Puts a thin layer between SQLite and the VFS below it, so that the many small writes of a main
 * journal reach the disk in larger runs. GatheredJournalVfs registers the layer; SQLite then calls
 * Open, which opens the file below and gives a main journal its WriteGather. From then on Write
 * collects, and Read, Truncate, Sync, FileSize and Close flush before they go down. Other files
 * have no gather and pass straight through.
 */
#include "platform/index/gathered_journal_vfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <new>

#include "platform/index/fresh_read_vfs.h"
#include "platform/index/write_gather.h"

namespace {

// SQLite allocates szOsFile raw bytes for each open file and runs no constructor: this struct
// comes first, the lower VFS's own file object follows right behind it. The initialisers here
// therefore do not run, and Open sets the fields itself.
struct GatherFile {
  sqlite3_file base;              // its methods are kMethods
  WriteGather* gather = nullptr;  // a main journal's; nullptr for every other file
  sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

GatherFile* Gather(sqlite3_file* file) { return reinterpret_cast<GatherFile*>(file); }
sqlite3_file* Real(sqlite3_file* file) { return Gather(file)->Real(); }

// The gathered writes made, before anything else of the file is done.
int Flushed(sqlite3_file* file) {
  WriteGather* gather = Gather(file)->gather;
  return gather == nullptr ? SQLITE_OK : gather->Flush();
}

// The macro needs at least one argument after the method, so calls that take just the file are
// written out by hand.
#define FORWARD(method, ...) Real(file)->pMethods->method(Real(file), __VA_ARGS__)

int Close(sqlite3_file* file) {
  // The file is closed below even when the flush fails, so no descriptor leaks; the flush error is
  // the one reported, as it means lost journal bytes.
  const int flushed = Flushed(file);
  delete Gather(file)->gather;
  Gather(file)->gather = nullptr;
  const int closed = Real(file)->pMethods->xClose(Real(file));
  return flushed != SQLITE_OK ? flushed : closed;
}

// A gathered write can succeed here and fail later: its error then comes from whichever call
// flushes it.
int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  WriteGather* gather = Gather(file)->gather;
  if (gather == nullptr) return FORWARD(xWrite, data, amount, offset);
  return gather->Add(data, static_cast<size_t>(amount), offset);
}

int Read(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
  if (const int rc = Flushed(file)) return rc;
  return FORWARD(xRead, out, amount, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  if (const int rc = Flushed(file)) return rc;
  return FORWARD(xTruncate, size);
}

int Sync(sqlite3_file* file, int flags) {
  if (const int rc = Flushed(file)) return rc;
  return FORWARD(xSync, flags);
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  if (const int rc = Flushed(file)) return rc;
  return FORWARD(xFileSize, size);
}

const sqlite3_io_methods kMethods = {
    3,
    &Close,
    &Read,
    &Write,
    &Truncate,
    &Sync,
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
    [](sqlite3_file* file, sqlite3_int64 offset, int amount, void** pages) {
      // This table claims version 3, so SQLite may call xFetch even over a version 1 file, whose
      // table ends before that slot. A null page with SQLITE_OK makes SQLite fall back to xRead.
      if (Real(file)->pMethods->iVersion < 3) {
        *pages = nullptr;
        return SQLITE_OK;
      }
      return FORWARD(xFetch, offset, amount, pages);
    },
    [](sqlite3_file* file, sqlite3_int64 offset, void* page) {
      return Real(file)->pMethods->iVersion < 3 ? SQLITE_OK : FORWARD(xUnfetch, offset, page);
    },
};

#undef FORWARD

int Open(sqlite3_vfs* self, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  GatherFile* f = Gather(file);
  // With null methods SQLite does not call xClose after a failed open.
  f->base.pMethods = nullptr;
  f->gather = nullptr;
  auto* below = static_cast<sqlite3_vfs*>(self->pAppData);
  const int rc = below->xOpen(below, name, f->Real(), flags, out_flags);
  if (rc != SQLITE_OK) return rc;
  if ((flags & SQLITE_OPEN_MAIN_JOURNAL) != 0) {
    sqlite3_file* real = f->Real();
    f->gather =
        new (std::nothrow) WriteGather([real](const void* bytes, size_t size, int64_t offset) {
          return real->pMethods->xWrite(real, bytes, static_cast<int>(size), offset);
        });
    // SQLite will not close a file whose open failed, so the lower one is closed here.
    if (f->gather == nullptr) {
      real->pMethods->xClose(real);
      return SQLITE_NOMEM;
    }
  }
  f->base.pMethods = &kMethods;
  return SQLITE_OK;
}

struct Registered {
  std::once_flag once;
  sqlite3_vfs vfs;
};

}  // namespace

const char* GatheredJournalVfs(bool fresh_reads) {
  static Registered kinds[2];
  Registered& kind = kinds[fresh_reads ? 1 : 0];
  std::call_once(kind.once, [&] {
    sqlite3_vfs* below = sqlite3_vfs_find(fresh_reads ? FreshReadVfs() : nullptr);
    kind.vfs = *below;
    kind.vfs.iVersion = std::min(below->iVersion, 3);
    // Room for both file objects in one allocation, as Real() expects.
    kind.vfs.szOsFile = static_cast<int>(sizeof(GatherFile)) + below->szOsFile;
    kind.vfs.pNext = nullptr;
    kind.vfs.zName = fresh_reads ? "tamberlo-gathered-fresh" : "tamberlo-gathered";
    kind.vfs.pAppData = below;
    kind.vfs.xOpen = &Open;
    sqlite3_vfs_register(&kind.vfs, 0);
  });
  return kind.vfs.zName;
}
