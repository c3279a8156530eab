// DirIndex: the entries of a directory and their hash table.
#include "platform/dos/dos_index.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/dos/dos_name.h"

namespace {

// Puts entry i into the table; true when a live entry of the same upper-case name is
// there already (it lies on the way to the free slot).
bool Place(DirIndex& index, uint32_t i, uint32_t hash) {
  const size_t mask = index.slots.size() - 1;
  const std::string_view host = index.Host(i);
  bool shared = false;
  size_t at = hash & mask;
  for (; index.slots[at].entry != 0; at = (at + 1) & mask) {
    if (shared || index.slots[at].hash != hash) continue;
    uint32_t other = index.slots[at].entry - 1;
    shared = index.Live(other) && CompareUpper(index.Host(other), host) == 0;
  }
  index.slots[at] = {i + 1, hash};
  return shared;
}

// A table at most half full with count entries.
size_t TableSize(size_t count) {
  size_t size = 16;
  while (size < 2 * count) size *= 2;
  return size;
}

// Makes room for count entries, all of the index's in the table now. They are placed
// again in their order, so entries of one hash are met in the order they were added.
void Reserve(DirIndex& index, size_t count) {
  if (2 * count <= index.slots.size()) return;
  const size_t size = TableSize(count);
  std::vector<uint32_t> hashes(index.size());
  for (const DirIndex::Slot& slot : index.slots) {
    if (slot.entry != 0) hashes[slot.entry - 1] = slot.hash;
  }
  index.slots.assign(size, DirIndex::Slot{});
  for (uint32_t i = 0; i < hashes.size(); ++i) Place(index, i, hashes[i]);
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

// Eight bytes at a time: their letters a-z made upper case at once, mixed in by one
// multiplication, so that a short name costs a few steps.
uint32_t HashUpper(std::string_view name) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHigh = 0x8080808080808080u;
  auto upper = [](uint64_t word) {
    const uint64_t low7 = word & ~kHigh;
    // The high bit of each byte below 80h that lies from 'a' to 'z'.
    const uint64_t from_a = low7 + (0x80 - 'a') * kOnes;
    const uint64_t past_z = low7 + (0x80 - 'z' - 1) * kOnes;
    const uint64_t lower = from_a & ~past_z & ~word & kHigh;
    return word - (lower >> 2);  // 20h off each
  };
  auto mix = [](uint64_t hash, uint64_t word) {
    hash = (hash ^ word) * 0x9E3779B97F4A7C15u;
    return hash ^ (hash >> 29);
  };
  uint64_t hash = 0x243F6A8885A308D3u ^ name.size();
  size_t at = 0;
  for (; at + 8 <= name.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, name.data() + at, 8);
    hash = mix(hash, upper(word));
  }
  if (const size_t tail = name.size() - at; tail > 0) {
    // The last bytes as the low ones of a word, zeros above: read as the last eight
    // bytes of the name where it has them, byte by byte where it is shorter.
    uint64_t word = 0;
    if (std::endian::native == std::endian::little && name.size() >= 8) {
      std::memcpy(&word, name.data() + name.size() - 8, 8);
      word >>= 8 * (8 - tail);
    } else {
      for (size_t i = tail; i-- > 0;) word = word << 8 | static_cast<unsigned char>(name[at + i]);
    }
    hash = mix(hash, upper(word));
  }
  // Mixed down, as the table uses the low bits.
  hash ^= hash >> 32;
  hash *= 0xD6E8FEB86659FD93u;
  hash ^= hash >> 32;
  return static_cast<uint32_t>(hash);
}

std::string DosName(const DirIndex& index, uint32_t i) {
  if (index.Aliased(i)) return index.alias_of.at(i);
  return UpperAscii(index.Host(i));
}

bool HasDosName(const DirIndex& index, uint32_t i, std::string_view name) {
  // DOS names are upper case: compared so, name may be in any case.
  if (index.Aliased(i)) return CompareUpper(index.alias_of.at(i), name) == 0;
  return CompareUpper(index.Host(i), name) == 0;
}

void SetEntries(DirIndex& index, FsListing listing, std::vector<uint32_t>* shared) {
  index.listing = std::move(listing);
  index.aliases.clear();
  index.alias_of.clear();
  const auto count = static_cast<uint32_t>(index.size());
  // Room for the files a run moves in as well, so a large area's entries are not all
  // moved when the first arrives; room not used costs no memory.
  index.listing.names.reserve(count + count / 2 + 1024);
  index.slots.assign(TableSize(count), DirIndex::Slot{});
  // The slots are met in no order: each is fetched a few entries ahead, so a large
  // directory's table is filled at the pace of the memory, not of its latency. The
  // hashes are taken that far ahead too.
  constexpr uint32_t kAhead = 8;
  const size_t mask = index.slots.size() - 1;
  uint32_t ahead[kAhead];
  for (uint32_t i = 0; i < count && i < kAhead; ++i) ahead[i] = HashUpper(index.Host(i));
  shared->clear();
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t hash = ahead[i % kAhead];
    if (i + kAhead < count) {
      uint32_t next = HashUpper(index.Host(i + kAhead));
      ahead[i % kAhead] = next;
      __builtin_prefetch(&index.slots[next & mask]);
    }
    if (Place(index, i, hash)) shared->push_back(i);
  }
}

uint32_t AddEntry(DirIndex& index, std::string_view host, FsType type, uint32_t hash) {
  auto i = static_cast<uint32_t>(index.size());
  // The table grows first, so the new entry is placed once, into the table it stays in.
  Reserve(index, index.size() + 1);
  if (!index.listing.Add(host, type)) return kNoEntry;
  Place(index, i, hash);
  return i;
}

void ReserveEntries(DirIndex& index, size_t entries, size_t text) {
  index.listing.names.reserve(index.size() + entries);
  index.listing.text.reserve(index.listing.text.size() + text);
  Reserve(index, index.size() + entries);
}

void AliasEntry(DirIndex& index, uint32_t i, std::string alias) {
  if (auto old = index.alias_of.find(i); old != index.alias_of.end()) {
    auto shown = index.aliases.find(old->second);
    if (shown != index.aliases.end()) {
      std::erase(shown->second, i);
      if (shown->second.empty()) index.aliases.erase(shown);
    }
  }
  index.aliases[alias].push_back(i);
  index.alias_of[i] = std::move(alias);
  index.listing.names[i].flags |= kEntryAliased;
}

uint32_t FindExact(const DirIndex& index, std::string_view host_name, uint32_t hash) {
  uint32_t found = kNoEntry;
  ForEachKeyed(
      index, host_name,
      [&](uint32_t i) {
        if (index.Host(i) != host_name) return false;
        found = i;
        return true;
      },
      hash);
  return found;
}

uint32_t FindExact(const DirIndex& index, std::string_view host_name) {
  return FindExact(index, host_name, HashUpper(host_name));
}
