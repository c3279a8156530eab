// Every exit code of the program. A runtime error report ends the program with the DOS
// error number instead (2 file not found, 101 disk full, 160 write fault, ...); a crash
// signal ends it by that signal.
#pragma once

enum class ExitCode : int {
  kNormal = 0,             // also when started without parameters
  kCarrierLost = 1,        // also SIGTERM, SIGHUP, SIGINT and SIGQUIT
  kTimeUp = 2,             // the caller's time is used up
  kInactive = 3,           // no key from the caller for the inactivity limit
  kDirectoryChange = 6,    // the directory named by REZUV cannot be made current
  kTransmitTimeout = 7,    // the serial driver reported a time-out on transmit
  kNoCallerNumber = 8,     // the last line of CALLERS.LOG names no caller
  kSameDirectory = 9,      // the upload directory is the destination directory
  kInternalFailure = 10,   // an unexpected failure inside the program, such as no memory
  kBadConfiguration = 11,  // the sysop's configuration file is wrong: its file and line shown
  kBadUsage = 12,          // tamberlo-file: options or arguments it cannot take
  kIndexDiffers = 13,      // tamberlo-index --verify: the index is not what the areas hold
  kIndexUnusable = 14,     // tamberlo-index: the index could not be read or written
  kCtrlBreak = 255,        // Ctrl-Break at the local keyboard
};

constexpr int ExitStatus(ExitCode code) { return static_cast<int>(code); }
