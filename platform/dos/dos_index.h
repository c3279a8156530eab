// One host directory's entries with case-insensitive lookup, cheap to build for a
// directory of 1,000,000 files: the host names in one buffer as listed, 8 bytes an
// entry, an open-addressing table over the upper-case host names, and the DOS names
// kept only where they are not the upper-case host name (aliases).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/fs/file_system.h"
#include "platform/fs/large_table.h"

// An entry of the index: where its host name lies in the index's text, its kind, and
// the flags below.
using DosEntry = FsListing::Name;

constexpr uint8_t kEntryRemoved = 0x01;  // marked, not erased: the table keeps positions
constexpr uint8_t kEntryAliased = 0x02;  // shown under an alias: its DOS name is kept
constexpr uint8_t kEntryNamed = 0x04;    // given its DOS name: only while the index is built

struct DirStamp {
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;
  uint64_t size = 0;  // grows and shrinks with the entries on some file systems
  uint64_t inode = 0;
  uint64_t device = 0;
  bool operator==(const DirStamp&) const = default;
};

// Compares as upper case, then byte for byte.
int CompareUpper(std::string_view a, std::string_view b);
uint32_t HashUpper(std::string_view name);

// Hash and equality of names in any case, so that a name is looked up as it is written.
struct UpperHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const { return HashUpper(name); }
};
struct UpperEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return CompareUpper(a, b) == 0; }
};

struct DirIndex {
  std::string dir;  // host path
  DirStamp stamp;
  int watch = -1;      // -1: not watched, the stamp tells of changes
  bool stale = false;  // reports were lost: read it again
  // Stale only because its watch ended with the others: it was current until then, so an
  // entry of exactly the name looked up that the host still has is taken from it.
  bool unwatched_current = false;
  // On a file system not known to be local: other machines change it unseen and its
  // stamp may be a cached one, so it is read again in every step that uses it.
  bool shared = false;
  uint64_t read_in_step = 0;  // the step it was last read in; 0: outside any
  // Holds only the entries it was given (DosIndexes::IndexPart), not the directory's
  // whole listing: read again, it keeps those of them still there.
  bool part = false;
  struct Slot {
    uint32_t entry = 0;  // entry number + 1; 0 is free
    uint32_t hash = 0;   // the entry's, so a probe need not look at the entry
  };
  // The entries in the order read, then the ones added since; an entry's host name
  // stays in the text when it is removed.
  FsListing listing;
  std::vector<Slot, LargeTableAllocator<Slot>> slots;  // by hash of the upper-case host name
  // An alias (always upper case) -> the entries shown under it, removed ones too.
  std::unordered_map<std::string, std::vector<uint32_t>, UpperHash, UpperEqual> aliases;
  std::unordered_map<uint32_t, std::string> alias_of;  // entry -> its alias

  size_t size() const { return listing.names.size(); }
  const DosEntry& operator[](uint32_t i) const { return listing.names[i]; }
  // Valid until the next entry is added.
  std::string_view Host(uint32_t i) const { return listing.NameAt(i); }
  bool Live(uint32_t i) const { return (listing.names[i].flags & kEntryRemoved) == 0; }
  bool Aliased(uint32_t i) const { return (listing.names[i].flags & kEntryAliased) != 0; }
};

constexpr uint32_t kNoEntry = UINT32_MAX;

// The entry's DOS name: its alias, or its host name in upper case.
std::string DosName(const DirIndex& index, uint32_t i);
// Whether the entry's DOS name is name, in any case.
bool HasDosName(const DirIndex& index, uint32_t i, std::string_view name);

// Empties the index and takes the listing's names as its entries, each named by its
// upper-case host name for now; *shared gets those that share that name with an entry
// before them.
void SetEntries(DirIndex& index, FsListing listing, std::vector<uint32_t>* shared);
// Adds an entry named by its upper-case host name, whose hash is hash; returns its
// number (kNoEntry for a name too long to hold).
uint32_t AddEntry(DirIndex& index, std::string_view host, FsType type, uint32_t hash);
// Makes room for entries more entries, of text more bytes of names in all, so that
// they are added without the index's parts being copied as they grow.
void ReserveEntries(DirIndex& index, size_t entries, size_t text);
// Shows the entry under an alias; one it had before no longer finds it.
void AliasEntry(DirIndex& index, uint32_t i, std::string alias);

// Calls f(i) for every live entry whose upper-case host name or DOS name is key (in any
// case), until f returns true; returns whether it did. hash: HashUpper(key).
template <typename F>
bool ForEachKeyed(const DirIndex& index, std::string_view key, F f, uint32_t hash) {
  if (!index.slots.empty()) {
    const size_t mask = index.slots.size() - 1;
    for (size_t at = hash & mask; index.slots[at].entry != 0; at = (at + 1) & mask) {
      if (index.slots[at].hash != hash) continue;
      uint32_t i = index.slots[at].entry - 1;
      if (index.Live(i) && CompareUpper(index.Host(i), key) == 0 && f(i)) return true;
    }
  }
  if (index.aliases.empty()) return false;
  auto alias = index.aliases.find(key);
  if (alias == index.aliases.end()) return false;
  for (uint32_t i : alias->second) {
    if (index.Live(i) && f(i)) return true;
  }
  return false;
}

template <typename F>
bool ForEachKeyed(const DirIndex& index, std::string_view key, F f) {
  return ForEachKeyed(index, key, f, HashUpper(key));
}

// The live entry of exactly that host name; kNoEntry when there is none.
uint32_t FindExact(const DirIndex& index, std::string_view host_name, uint32_t hash);
uint32_t FindExact(const DirIndex& index, std::string_view host_name);
