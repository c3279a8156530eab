// The content index kept from the areas: built anew, brought up to date after the sysop
// changed an area by hand, or checked. Each works under the index's lock from the reading
// of the databases to the last write, so a filing run's record and its entry are both
// seen or both not.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "content/area_files.h"
#include "content/content_identity.h"
#include "platform/index/content_index.h"

class ArchiveReader;
class FileSystem;
class SqliteContentIndex;

struct IndexRunReport {
  int64_t files = 0;    // the areas' files, as counted
  uint64_t bytes = 0;   // their bytes
  int64_t added = 0;    // entries written (a rebuild: all of them)
  int64_t dropped = 0;  // entries whose file was gone
  // What is off, one line each, a word and the path: "gone" (an entry whose file is
  // gone), "changed" (a file whose size, hash or members are not its entry's),
  // "unindexed" (a file with no entry), "missing" (a record whose file is not in the
  // area) and "unreadable" (a file, listing or database that could not be read).
  std::vector<std::string> findings;
  std::string error;  // the index's, when the status is not kOk
};

struct IndexRunHooks {
  // Once the areas are read: the files and bytes to go through.
  std::function<void(int64_t files, uint64_t bytes)> counted;
  // After each file read, with its size.
  std::function<void(uint64_t bytes)> step;
};

struct IndexSources {
  FileSystem& fs;
  ArchiveReader& archives;
  std::vector<IndexArea> areas;
  std::vector<IgnoredMember> ignored;
  int depth = 0;  // [archives] depth: archives among the members read to it
};

// Builds the index anew from every file of the areas.
IndexStatus RebuildContentIndex(const IndexSources& sources, SqliteContentIndex& index,
                                IndexRunReport& report, const IndexRunHooks& hooks = {});
// Drops the entries of the areas whose file is gone, adds the files with no entry and
// reads again those whose size is not the entry's. An index that is damaged is rebuilt.
IndexStatus UpdateContentIndex(const IndexSources& sources, SqliteContentIndex& index,
                               IndexRunReport& report, const IndexRunHooks& hooks = {});
// Reads every file again and reports what the index has wrong, changing nothing.
IndexStatus VerifyContentIndex(const IndexSources& sources, SqliteContentIndex& index,
                               IndexRunReport& report, const IndexRunHooks& hooks = {});
