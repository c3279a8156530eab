#include "tests/support/held_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

HeldLock::HeldLock(const std::filesystem::path& path, uint64_t offset, uint64_t size) {
  fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) return;
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(size);
  if (fcntl(fd_, F_OFD_SETLK, &lock) != 0) Release();
}

HeldLock::~HeldLock() { Release(); }

void HeldLock::Release() {
  if (fd_ >= 0) close(fd_);  // drops the lock
  fd_ = -1;
}

int LockWaiters(dev_t device, ino_t inode) {
  // Lines of /proc/locks read "1: -> OFDLCK ADVISORY WRITE -1 fd:01:1234 0 EOF" for a
  // request that waits; the file is major:minor:inode, the numbers of the device in hex.
  char file[64];
  std::snprintf(file, sizeof file, " %02x:%02x:%lu ", major(device), minor(device),
                static_cast<unsigned long>(inode));
  std::ifstream locks("/proc/locks");
  int waiters = 0;
  for (std::string line; std::getline(locks, line);) {
    line += ' ';
    if (line.find(" -> ") != std::string::npos && line.find(file) != std::string::npos) ++waiters;
  }
  return waiters;
}

int LockWaiters(const std::filesystem::path& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  return LockWaiters(st.st_dev, st.st_ino);
}
