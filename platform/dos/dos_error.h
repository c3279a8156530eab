// The DOS error numbers, and the one table that maps a host call's errno value to them.
#pragma once

#include <cstdint>

// DOS error numbers and the runtime's file errors; 0 is success.
enum DosError : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosNotSameDevice = 17,
  kDosNoMoreFiles = 18,
  kDosLockViolation = 33,      // the file is locked by another process for now
  kDosSharingBufferFull = 36,  // no lock left to be had
  kDosReadPastEnd = 100,
  kDosDiskFull = 101,
  kDosFileNotOpen = 103,
  kDosWriteProtected = 150,  // critical errors: the disk refused or failed
  kDosDriveNotReady = 152,
  kDosWriteFault = 160,
  kDosReadFault = 161,
  kDosOutOfMemory = 203,  // the runtime's heap overflow: no memory for the call
};

// An error that says a file or directory is not there. Path lookups take it, and access
// denied (a directory that may not be looked into), for a path that leads nowhere; any
// other error is a fault of the file system (a read fault, no memory), reported as it is.
inline bool DosNotFound(int error) {
  return error == kDosFileNotFound || error == kDosPathNotFound;
}

enum class FsAccess : uint8_t { kRead, kWrite };  // what the failed call was to do

// The DOS error number of a failed host call's errno value: the one table of them
// (tamberlo(1) shows it). The disk's own failure (EIO) is the critical error of the
// access: a read fault or a write fault.
[[nodiscard]] int DosErrorFromErrno(int errno_value, FsAccess access);

// The same for a call that reads (looks, lists, locks, flushes) and one that changes a
// file or a directory (writes, truncates, closes, renames, deletes).
inline int DosReadError(int errno_value) { return DosErrorFromErrno(errno_value, FsAccess::kRead); }
inline int DosWriteError(int errno_value) {
  return DosErrorFromErrno(errno_value, FsAccess::kWrite);
}
// A directory that cannot be listed or entered because it is not there, or something on
// its way is no directory: path not found.
[[nodiscard]] int DosDirError(int errno_value);
