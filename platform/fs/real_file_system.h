// The host file system service made of the system calls (POSIX and Linux's own: inotify,
// open-file-description locks, statx).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/fs/file_system.h"

class RealFileSystem : public FileSystem {
 public:
  RealFileSystem() = default;
  ~RealFileSystem() override;
  RealFileSystem(const RealFileSystem&) = delete;
  RealFileSystem& operator=(const RealFileSystem&) = delete;

  [[nodiscard]] int List(const std::string& dir, FsListing* listing) override;
  [[nodiscard]] int ListEach(const std::string& dir,
                             const std::function<void(std::string_view, FsType)>& each) override;
  [[nodiscard]] int Stat(const std::string& path, FsStat* stat) override;
  [[nodiscard]] int LinkStat(const std::string& path, FsStat* stat) override;
  [[nodiscard]] int Open(const std::string& path, FsOpen mode, int* handle) override;
  [[nodiscard]] int Close(int handle) override;
  [[nodiscard]] int Size(int handle, uint64_t* size) override;
  [[nodiscard]] int StatSize(int handle, uint64_t* size) override;
  [[nodiscard]] int ReadAt(int handle, uint64_t offset, void* data, size_t size,
                           size_t* done) override;
  [[nodiscard]] int ReadFresh(int handle, uint64_t offset, void* data, size_t size,
                              size_t* done) override;
  [[nodiscard]] int ReadStart(const std::string& path, void* data, size_t size,
                              size_t* done) override;
  [[nodiscard]] int WriteAt(int handle, uint64_t offset, const void* data, size_t size) override;
  [[nodiscard]] int Append(int handle, const void* data, size_t size) override;
  [[nodiscard]] int Truncate(int handle, uint64_t size) override;
  [[nodiscard]] int Lock(int handle) override;
  [[nodiscard]] int TryLock(int handle, bool* taken) override;
  [[nodiscard]] int LockUnlessWoken(int handle, int wake_fd, bool* taken) override;
  [[nodiscard]] int Unlock(int handle) override;
  [[nodiscard]] int LockRange(int handle, uint64_t offset, uint64_t size) override;
  [[nodiscard]] int UnlockRange(int handle, uint64_t offset, uint64_t size) override;
  [[nodiscard]] int Flush(int handle) override;
  [[nodiscard]] int Local(int handle, bool* local) override;
  [[nodiscard]] int Rename(const std::string& from, const std::string& to) override;
  [[nodiscard]] int Unlink(const std::string& path) override;
  [[nodiscard]] int ChangeDir(const std::string& dir) override;
  [[nodiscard]] int CurrentDir(std::string* dir) override;
  [[nodiscard]] int Watch(const std::string& dir, int* watch) override;
  [[nodiscard]] int LocalPath(const std::string& path, bool* local) override;
  void Unwatch(int watch) override;
  void UnwatchAll() override;
  [[nodiscard]] int Changes(std::vector<FsChange>* changes) override;

 private:
  // The handle of the watched directory holding path's last component, and that
  // component; false when there is none, and the whole path is to be used.
  bool InWatchedDir(const std::string& path, int* dir_handle, const char** name) const;
  void CloseDirHandle(int watch);

  int notify_ = -1;  // inotify instance, made on the first watch
  // handle -> its descriptor for direct I/O (ReadFresh), -1 where refused; closed with it.
  std::unordered_map<int, int> direct_twins_;
  // Each watched directory is also held open, so that a call on one of its entries
  // names it by handle rather than walking the whole path again. A handle is closed as
  // soon as its watch ends or reports the directory moved or gone, so it always names
  // the directory whose changes are reported.
  struct DirHandle {
    std::string dir;
    int handle = -1;
  };
  std::unordered_map<int, DirHandle> dir_handles_;  // watch -> its directory
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, int, TextHash, std::equal_to<>> handle_of_;  // dir -> handle
};
