// What a collection holds before it is filed, for the progress line: its regular files
// and their bytes, of the source directory and, when recursive, its subdirectories.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/fs/file_system.h"

struct CollectionTotals {
  int64_t files = 0;
  uint64_t bytes = 0;
};

// dir ends in "/". Hidden entries (a name starting ".") and the directories' lists
// (FILES.BBS, DESCRIPT.ION) are not counted, as they are not filed. enter, when set, says
// which subdirectories (paths ending in "/") are filed, and so counted.
CollectionTotals CountCollection(FileSystem& fs, const std::string& dir, bool recursive,
                                 const std::function<bool(const std::string& dir)>& enter = {});
