// The host file system service, below the DOS layer: only what that layer needs. Abstract
// so the DOS layer can be tested on FakeFileSystem, an in-memory tree that records the
// calls made of it; RealFileSystem makes the system calls. Every operation returns 0 or
// the errno value of its failure (ENOENT, EACCES, EIO, ENOSPC, ...); what a caller makes
// of it is its own affair (the DOS layer maps it to a DOS error number). A call that a
// signal interrupted (EINTR) is made again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What a directory entry is. kLink only where links are not followed (List, LinkStat).
enum class FsType : uint8_t { kFile, kDirectory, kLink, kFifo, kSocket, kDevice, kOther };

// A directory's names in one buffer, so that a listing of 1,000,000 names is a few
// allocations rather than one per name.
struct FsListing {
  struct Name {
    uint32_t offset = 0;  // in text
    uint16_t length = 0;
    FsType type = FsType::kFile;
    uint8_t flags = 0;  // 0 as listed; for whoever keeps the listing (the DOS index)
  };
  std::string text;  // the names one after another
  std::vector<Name> names;

  std::string_view NameAt(size_t i) const {
    return {text.data() + names[i].offset, names[i].length};
  }
  // False for a name too long to hold (over 65,535 bytes; no host has them).
  bool Add(std::string_view name, FsType type) {
    if (name.size() > UINT16_MAX || text.size() + name.size() > UINT32_MAX) return false;
    names.push_back({static_cast<uint32_t>(text.size()), static_cast<uint16_t>(name.size()), type});
    text.append(name);
    return true;
  }
  void Clear() {
    text.clear();
    names.clear();
  }
};

struct FsStat {
  FsType type = FsType::kFile;
  bool owner_writable = true;
  uint64_t size = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t links = 1;    // names of the file: more than one after a move half made by a link
  int64_t mtime_ns = 0;  // last change of the contents (of a directory: of its entries)
  int64_t ctime_ns = 0;
};

// A change to a watched directory, made by any process.
struct FsChange {
  enum Kind : uint8_t {
    kAdded,    // name appeared (created or moved in)
    kRemoved,  // name went (deleted or moved out)
    kLost,     // the watch ended (the directory went); watch -1: changes were lost
  };
  int watch = -1;
  Kind kind = kAdded;
  std::string name;
  FsType type = FsType::kFile;  // of an added name: kDirectory or kFile
};

enum class FsOpen : uint8_t {
  kRead,       // read only
  kReadWrite,  // read and write at any offset
  kAppend,     // read and write, every write goes at the end of the file
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The entries of a directory, "." and ".." left out, in no particular order; each of the
  // kind it is itself, a symbolic link as kLink.
  [[nodiscard]] virtual int List(const std::string& dir, FsListing* listing) = 0;
  // The same entries given to each one at a time as the directory is read, none kept: a
  // directory of any size read in the memory of a few reads. Here through List.
  [[nodiscard]] virtual int ListEach(const std::string& dir,
                                     const std::function<void(std::string_view, FsType)>& each) {
    FsListing listing;
    if (int error = List(dir, &listing)) return error;
    for (size_t i = 0; i < listing.names.size(); ++i)
      each(listing.NameAt(i), listing.names[i].type);
    return 0;
  }
  // Follows symbolic links.
  [[nodiscard]] virtual int Stat(const std::string& path, FsStat* stat) = 0;
  // Does not follow a symbolic link in the last component: a link shows as kLink.
  [[nodiscard]] virtual int LinkStat(const std::string& path, FsStat* stat) = 0;
  // Opens an existing regular file; never creates one. Anything else gives EACCES.
  [[nodiscard]] virtual int Open(const std::string& path, FsOpen mode, int* handle) = 0;
  [[nodiscard]] virtual int Close(int handle) = 0;
  // The end of the file as this machine's kernel knows it (cheap: a seek).
  [[nodiscard]] virtual int Size(int handle, uint64_t* size) = 0;
  // The size as the file system holds it now, asked of it afresh (on a network file
  // system, of the server): taken under a lock, it counts what other machines wrote
  // before they released the lock.
  [[nodiscard]] virtual int StatSize(int handle, uint64_t* size) = 0;
  // As ReadAt, but the bytes as the file system holds them now rather than as this
  // machine cached them: taken under a lock, they are what other machines wrote before
  // they released it.
  [[nodiscard]] virtual int ReadFresh(int handle, uint64_t offset, void* data, size_t size,
                                      size_t* done) {
    return ReadAt(handle, offset, data, size, done);
  }
  // Reads up to size bytes; *done < size only at the end of the file.
  [[nodiscard]] virtual int ReadAt(int handle, uint64_t offset, void* data, size_t size,
                                   size_t* done) = 0;
  // Up to size bytes from the start of the file at path, in one open, read and close: a
  // first look at what a file is. Never blocks; a symbolic link is not followed (ELOOP), and
  // what is no regular file may read as empty or fail.
  [[nodiscard]] virtual int ReadStart(const std::string& path, void* data, size_t size,
                                      size_t* done) = 0;
  // Writes all bytes or fails (ENOSPC when the disk fills; what fitted stays written).
  [[nodiscard]] virtual int WriteAt(int handle, uint64_t offset, const void* data, size_t size) = 0;
  // One write at the end of a file opened with kAppend, so writers never interleave. On
  // a full disk (ENOSPC) nothing of it stays written.
  [[nodiscard]] virtual int Append(int handle, const void* data, size_t size) = 0;
  [[nodiscard]] virtual int Truncate(int handle, uint64_t size) = 0;
  // Waits for an exclusive lock of the whole file, held until Unlock or Close; other
  // processes that lock the same file wait meanwhile.
  [[nodiscard]] virtual int Lock(int handle) = 0;
  // Takes the lock only when no other process holds it; *taken tells whether it did.
  [[nodiscard]] virtual int TryLock(int handle, bool* taken) {
    *taken = true;
    return Lock(handle);
  }
  // Waits for the lock as Lock does, unless wake_fd (-1: none) is or becomes readable
  // first (a stop request's descriptor): then it returns at once with *taken false.
  [[nodiscard]] virtual int LockUnlessWoken(int handle, int wake_fd, bool* taken) {
    (void)wake_fd;
    *taken = true;
    return Lock(handle);
  }
  [[nodiscard]] virtual int Unlock(int handle) = 0;
  // The same for bytes [offset, offset + size) only; it waits while any of them is
  // locked by another process (a whole-file lock covers them all), and other processes'
  // locks of other bytes do not hinder it. Released by UnlockRange of the same bytes,
  // or by Close. An empty range locks nothing.
  [[nodiscard]] virtual int LockRange(int handle, uint64_t offset, uint64_t size) = 0;
  [[nodiscard]] virtual int UnlockRange(int handle, uint64_t offset, uint64_t size) = 0;
  // Waits until what was written through the handle has reached the file system
  // (fdatasync), so that a process on another machine that takes the lock next reads it.
  [[nodiscard]] virtual int Flush(int handle) = 0;
  // Whether the file lies on a file system known to be local to this machine (ext2/3/4,
  // xfs, btrfs, tmpfs, f2fs, zfs, bcachefs). There every process sees a write at once and
  // an append goes at the true end; on any other (a network or FUSE file system) writes
  // are flushed before a lock is released, and appends go at the size asked under a lock.
  [[nodiscard]] virtual int Local(int handle, bool* local) = 0;
  // Never replaces an existing target (EEXIST); EXDEV across file systems.
  [[nodiscard]] virtual int Rename(const std::string& from, const std::string& to) = 0;
  [[nodiscard]] virtual int Unlink(const std::string& path) = 0;
  [[nodiscard]] virtual int ChangeDir(const std::string& dir) = 0;
  [[nodiscard]] virtual int CurrentDir(std::string* dir) = 0;
  // Starts reporting the entries that appear in or leave a directory. An error means
  // the directory cannot be watched (EOPNOTSUPP: a file system not known to be local; no
  // watches left); callers then rely on its change stamp or read it again.
  //
  // Reports cover only the changes made through this machine's kernel, so they are
  // trusted only on file systems known to be local.
  [[nodiscard]] virtual int Watch(const std::string& dir, int* watch) = 0;
  // Whether the path lies on a file system known to be local to this machine (ext2/3/4,
  // xfs, btrfs, tmpfs, f2fs, zfs, bcachefs), which no other machine changes.
  [[nodiscard]] virtual int LocalPath(const std::string& path, bool* local) = 0;
  virtual void Unwatch(int watch) = 0;
  // Ends every watch, with the reports not yet read. It waits while the kernel frees them
  // (milliseconds), which a process would otherwise wait for at its exit. A later Watch
  // starts anew.
  virtual void UnwatchAll() = 0;
  // The changes since the last call, in the order they were made; never waits. One
  // reader per file system object: the DOS drive that made the watches.
  [[nodiscard]] virtual int Changes(std::vector<FsChange>* changes) = 0;
};
