// An in-memory file system that records every call made of it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/file_system.h"

// An in-memory tree of absolute paths. Every call is recorded in calls as the operation's
// name, a space and its path ("List /srv/up"), so tests can count system calls. Tests set
// faults: read-only files and directories, a capacity for disk full, file systems
// (devices) for moves, a limit of open files. Every change stamps the directory with a
// new modification time, as the host does.
class FakeFileSystem : public FileSystem {
 public:
  FakeFileSystem();

  // Test set-up and inspection; not recorded. Parents must exist (AddDir makes them).
  void AddDir(const std::string& path);
  void AddFile(const std::string& path, std::string_view data = {});
  void AddOther(const std::string& path, FsType type = FsType::kFifo);  // a fifo, device, ...
  // A symbolic link to target (an absolute path); Stat and Open follow it.
  void AddLink(const std::string& path, const std::string& target);
  void SetWritable(const std::string& path, bool owner_writable);
  // Paths at and below dir belong to another file system (made later inherit it).
  void SetDevice(const std::string& dir, uint64_t device);
  void Remove(const std::string& path);
  bool Exists(const std::string& path) const;
  std::string Contents(const std::string& path) const;
  // Names in a directory, sorted; empty when it does not exist.
  std::vector<std::string> Names(const std::string& dir) const;
  // Recorded calls of an operation ("List"), or of an operation on a path ("List /up").
  int Count(std::string_view operation) const;

  std::vector<std::string> calls;
  // Every WriteAt that was made and every Flush, in order, with the file's path: what a
  // test needs to replay a part of the writes (a power cut) onto the file as it was.
  struct Written {
    std::string path;
    uint64_t offset = 0;
    std::string data;
    bool flush = false;  // a Flush of the file, no data
  };
  std::vector<Written> written;
  uint64_t capacity = UINT64_MAX;  // bytes of file data the disk holds
  int max_open = 20;
  bool can_watch = true;       // false: no watch to be had (none left, or not local)
  bool stamps_frozen = false;  // true: changes keep a directory's time, as in one clock tick
  bool local = true;           // false: files on a network file system (Local, LocalPath)
  // The next call of the operation (by its recorded name: "Lock", "Flush", ...) fails
  // with this errno value, as when the kernel reports a lock lost; then it works again.
  std::map<std::string, int, std::less<>> fail_next;
  // Called with each call's recorded name after it is recorded: another process acting
  // at that moment.
  std::function<void(std::string_view operation)> on_call;
  // true: a directory's size grows with its names, as on btrfs; false: it stays, as a
  // directory's blocks give it.
  bool directory_sizes = false;
  // The queued change reports are lost, as when the host's queue overflows.
  void LoseChanges();

  int List(const std::string& dir, FsListing* listing) override;
  int Stat(const std::string& path, FsStat* stat) override;
  int LinkStat(const std::string& path, FsStat* stat) override;
  int Open(const std::string& path, FsOpen mode, int* handle) override;
  int Close(int handle) override;
  int Size(int handle, uint64_t* size) override;
  int StatSize(int handle, uint64_t* size) override;
  int ReadAt(int handle, uint64_t offset, void* data, size_t size, size_t* done) override;
  int ReadFresh(int handle, uint64_t offset, void* data, size_t size, size_t* done) override;
  int ReadStart(const std::string& path, void* data, size_t size, size_t* done) override;
  int WriteAt(int handle, uint64_t offset, const void* data, size_t size) override;
  int Append(int handle, const void* data, size_t size) override;
  int Truncate(int handle, uint64_t size) override;
  int Lock(int handle) override;
  int Unlock(int handle) override;
  int LockRange(int handle, uint64_t offset, uint64_t size) override;
  int UnlockRange(int handle, uint64_t offset, uint64_t size) override;
  int Flush(int handle) override;
  int Local(int handle, bool* local) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Unlink(const std::string& path) override;
  int ChangeDir(const std::string& dir) override;
  int CurrentDir(std::string* dir) override;
  int Watch(const std::string& dir, int* watch) override;
  int LocalPath(const std::string& path, bool* local) override;
  void Unwatch(int watch) override;
  void UnwatchAll() override;
  int Changes(std::vector<FsChange>* changes) override;

 private:
  struct Node {
    FsType type = FsType::kFile;
    bool owner_writable = true;
    std::string data;
    uint64_t device = 1;
    uint64_t inode = 0;
    int64_t mtime_ns = 0;
    std::set<std::string> children;
  };
  struct Handle {
    std::string path;
    FsOpen mode;
  };
  std::string Absolute(const std::string& path) const;
  void Record(std::string_view operation, const std::string& path);
  // The error set for this call in fail_next (taken out), else 0.
  int Injected(std::string_view operation);
  // 0 for an open handle, else EBADF.
  int Held(int handle) const;
  Node* Find(const std::string& path);
  // The node a link names; any other node itself. Null for a dangling link.
  Node* Follow(Node* node);
  int StatOf(const std::string& path, bool follow, FsStat* stat);
  const Node* Find(const std::string& path) const;
  // The parent directory of path, or an error: ENOTDIR when it is missing.
  int Parent(const std::string& path, Node** parent, std::string* name);
  // The node at path and its parent, or an error: ENOTDIR no parent, ENOENT no node.
  int Existing(const std::string& path, Node** parent, Node** node);
  void Touch(Node& dir);
  Node& Make(const std::string& path, FsType type);
  uint64_t Used() const;
  int Write(Handle& handle, uint64_t offset, const void* data, size_t size);
  // Queues the change for the watches of the path's directory.
  void Changed(const std::string& path, FsChange::Kind kind, FsType type);

  std::map<int, std::string> watches_;  // watch -> directory
  std::vector<FsChange> changes_;
  int next_watch_ = 1;

  std::map<std::string, Node> nodes_;
  std::map<int, Handle> handles_;
  std::string cwd_ = "/";
  int next_handle_ = 5;
  uint64_t next_inode_ = 1;
  int64_t clock_ns_ = 1'000'000'000;
};
