// Locks taken by a test on a board's files, as another node or the board would hold them,
// and the kernel's list of the processes waiting for one: a test holds a lock, sees the
// run arrive at it, changes what it likes and lets the run go on, so interleavings are made
// by events rather than by timing.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>

// An exclusive record lock of bytes [offset, offset + size) of a file (size 0: to its
// end, however it grows), held from construction until Release or destruction. Conflicts
// with every lock the program takes of the same bytes.
class HeldLock {
 public:
  HeldLock(const std::filesystem::path& path, uint64_t offset = 0, uint64_t size = 0);
  ~HeldLock();
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool held() const { return fd_ >= 0; }
  void Release();

 private:
  int fd_ = -1;
};

// How many lock requests of any process wait for a lock of the file now (from
// /proc/locks); the file is named by its device and inode, so a file renamed over it
// meanwhile is another file.
int LockWaiters(dev_t device, ino_t inode);
int LockWaiters(const std::filesystem::path& path);
