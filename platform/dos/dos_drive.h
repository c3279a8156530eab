// The mapping state of the DOS drive, in three parts: the directory indexes with their
// watching and re-reads, the alias book, and the resolution of DOS paths with its caches.
#pragma once

#include <cstdint>

#include "platform/dos/dos_aliases.h"
#include "platform/dos/dos_indexes.h"
#include "platform/dos/dos_paths.h"
#include "platform/fs/file_system.h"

// DOS sizes are 32 bits; a larger host file shows the largest size DOS can hold.
inline uint32_t DosSize(uint64_t bytes) {
  return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

// The indexes ask the alias book for the aliases of new entries, and the book asks them
// which names are free: each holds the other, made together here.
struct DosDrive {
  explicit DosDrive(FileSystem& fs) : indexes(fs, aliases), aliases(indexes), paths(fs, indexes) {}
  DosDrive(const DosDrive&) = delete;
  DosDrive& operator=(const DosDrive&) = delete;

  DosIndexes indexes;
  DosAliases aliases;
  DosPaths paths;
};
