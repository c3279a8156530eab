// DirIndex: the entries of a directory and their hash table.
#include "platform/dos/dos_index.h"

#include "platform/dos/dos_name.h"

namespace {

// Puts entry i into the table; true when a live entry of the same upper-case name is
// there already (it lies on the way to the free slot).
bool Place(DirIndex& index, uint32_t i) {
  size_t mask = index.slots.size() - 1;
  const DosEntry& entry = index.entries[i];
  bool shared = false;
  size_t at = entry.hash & mask;
  for (; index.slots[at].entry != 0; at = (at + 1) & mask) {
    if (shared || index.slots[at].hash != entry.hash) continue;
    const DosEntry& other = index.entries[index.slots[at].entry - 1];
    shared = !other.removed && CompareUpper(other.host, entry.host) == 0;
  }
  index.slots[at] = {i + 1, entry.hash};
  return shared;
}

// Keeps the table at most half full.
void Reserve(DirIndex& index, size_t count) {
  if (2 * count <= index.slots.size()) return;
  size_t size = 16;
  while (size < 2 * count) size *= 2;
  if (size <= index.slots.size()) return;
  index.slots.assign(size, DirIndex::Slot{});
  for (uint32_t i = 0; i < index.entries.size(); ++i) Place(index, i);
}

}  // namespace

int CompareUpper(std::string_view a, std::string_view b) {
  size_t size = std::min(a.size(), b.size());
  for (size_t i = 0; i < size; ++i) {
    if (a[i] == b[i]) continue;
    unsigned char x = static_cast<unsigned char>(UpperAsciiChar(a[i]));
    unsigned char y = static_cast<unsigned char>(UpperAsciiChar(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

uint32_t HashUpper(std::string_view name) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(UpperAsciiChar(c))) * 16777619u;
  // Mixed down, as the table uses the low bits, which FNV leaves poorly mixed.
  hash ^= hash >> 16;
  hash *= 0x85EBCA6Bu;
  hash ^= hash >> 13;
  return hash;
}

void ClearEntries(DirIndex& index, size_t count) {
  // Room for the files a run moves in as well, so a large area's entries are not all
  // moved when the first arrives; room not used costs no memory.
  index.entries.clear();
  index.entries.reserve(count + count / 2 + 1024);
  index.slots.clear();
  index.aliases.clear();
  Reserve(index, count);
}

uint32_t AddEntry(DirIndex& index, std::string host, FsType type, bool* shared) {
  uint32_t i = static_cast<uint32_t>(index.entries.size());
  // The table grows first, so the new entry is placed once, into the table it stays in.
  Reserve(index, index.entries.size() + 1);
  uint32_t hash = HashUpper(host);
  index.entries.push_back({std::move(host), std::string(), type, false, hash});
  bool placed_shared = Place(index, i);
  if (shared != nullptr) *shared = placed_shared;
  return i;
}

void AddEntries(DirIndex& index, std::vector<FsName>& names, std::vector<bool>& shared) {
  const auto first = static_cast<uint32_t>(index.entries.size());
  Reserve(index, index.entries.size() + names.size());
  for (FsName& name : names) {
    uint32_t hash = HashUpper(name.name);
    index.entries.push_back({std::move(name.name), std::string(), name.type, false, hash});
  }
  // The slots are met in no order: each is fetched a few entries ahead, so a large
  // directory's table is filled at the pace of the memory, not of its latency.
  constexpr uint32_t kAhead = 8;
  const size_t mask = index.slots.size() - 1;
  const auto end = static_cast<uint32_t>(index.entries.size());
  shared.assign(names.size(), false);
  for (uint32_t i = first; i < end; ++i) {
    if (i + kAhead < end) __builtin_prefetch(&index.slots[index.entries[i + kAhead].hash & mask]);
    if (Place(index, i)) shared[i - first] = true;
  }
}

void NameEntry(DirIndex& index, uint32_t i, std::string dos, bool alias) {
  if (alias) index.aliases[dos].push_back(i);
  index.entries[i].dos = std::move(dos);
}

void NameEntry(DirIndex& index, uint32_t i, std::string dos) {
  bool alias = dos != UpperAscii(index.entries[i].host);
  NameEntry(index, i, std::move(dos), alias);
}

void Realias(DirIndex& index, uint32_t i, std::string alias) {
  auto old = index.aliases.find(index.entries[i].dos);
  if (old != index.aliases.end()) {
    std::erase(old->second, i);
    if (old->second.empty()) index.aliases.erase(old);
  }
  NameEntry(index, i, std::move(alias), true);
}

const DosEntry* FindExact(const DirIndex& index, std::string_view host_name) {
  const DosEntry* found = nullptr;
  ForEachKeyed(index, UpperAscii(host_name), [&](uint32_t i) {
    if (index.entries[i].host != host_name) return false;
    found = &index.entries[i];
    return true;
  });
  return found;
}
