// One host directory's entries with case-insensitive lookup, cheap to build for a
// directory of 100,000 files: an open-addressing table over the upper-case host names,
// and a map of the DOS names that differ from them (aliases).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos/file_system.h"

struct DosEntry {
  std::string host;  // the name on the host
  std::string dos;   // the name DOS sees: upper case 8.3, the host name or its alias
  FsType type = FsType::kFile;
  bool removed = false;  // marked, not erased: the table and searches keep positions
  uint32_t hash = 0;     // of the upper-case host name
};

struct DirStamp {
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;
  uint64_t size = 0;  // grows and shrinks with the entries on some file systems
  uint64_t inode = 0;
  uint64_t device = 0;
  bool operator==(const DirStamp&) const = default;
};

struct DirIndex {
  std::string dir;  // host path
  DirStamp stamp;
  int watch = -1;      // -1: not watched, the stamp tells of changes
  bool stale = false;  // reports were lost: read it again
  // On a file system not known to be local: other machines change it unseen and its
  // stamp may be a cached one, so it is read again in every step that uses it.
  bool shared = false;
  uint64_t read_in_step = 0;  // the step it was last read in; 0: outside any
  struct Slot {
    uint32_t entry = 0;  // entry number + 1; 0 is free
    uint32_t hash = 0;   // the entry's, so a probe need not look at the entry
  };
  std::vector<DosEntry> entries;  // in the order read, then the ones added since
  std::vector<Slot> slots;        // by hash
  std::unordered_map<std::string, std::vector<uint32_t>> aliases;  // DOS name -> entries
};

// Compares as upper case, then byte for byte.
int CompareUpper(std::string_view a, std::string_view b);
uint32_t HashUpper(std::string_view name);

// Empties the index and makes room for count entries.
void ClearEntries(DirIndex& index, size_t count);
// Adds an entry without a DOS name yet; returns its number. *shared (when given) tells
// whether a live entry of the same upper-case name was there already.
uint32_t AddEntry(DirIndex& index, std::string host, FsType type, bool* shared = nullptr);
// Adds a directory's entries to an index just emptied, as AddEntry does one by one;
// shared[i] as AddEntry's *shared for the i-th.
void AddEntries(DirIndex& index, std::vector<FsName>& names, std::vector<bool>& shared);
// Gives the entry a DOS name; an alias (not its upper-case host name) is keyed too.
void NameEntry(DirIndex& index, uint32_t i, std::string dos, bool alias);
void NameEntry(DirIndex& index, uint32_t i, std::string dos);
// Gives an entry shown under an alias another alias; the old one no longer finds it.
void Realias(DirIndex& index, uint32_t i, std::string alias);

// Calls f(i) for every live entry whose upper-case host name or DOS name is key (an
// upper-case name), until f returns true; returns whether it did.
template <typename F>
bool ForEachKeyed(const DirIndex& index, const std::string& key, F f, uint32_t hash) {
  if (!index.slots.empty()) {
    size_t mask = index.slots.size() - 1;
    for (size_t at = hash & mask; index.slots[at].entry != 0; at = (at + 1) & mask) {
      if (index.slots[at].hash != hash) continue;
      uint32_t i = index.slots[at].entry - 1;
      const DosEntry& entry = index.entries[i];
      if (!entry.removed && CompareUpper(entry.host, key) == 0 && f(i)) return true;
    }
  }
  if (index.aliases.empty()) return false;
  auto alias = index.aliases.find(key);
  if (alias == index.aliases.end()) return false;
  for (uint32_t i : alias->second) {
    if (!index.entries[i].removed && f(i)) return true;
  }
  return false;
}

template <typename F>
bool ForEachKeyed(const DirIndex& index, const std::string& key, F f) {
  return ForEachKeyed(index, key, f, HashUpper(key));
}

const DosEntry* FindExact(const DirIndex& index, std::string_view host_name);
