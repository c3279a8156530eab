// DosIndexes: the host directories' indexes, kept current by the host's change reports,
// by their change stamps, or by reading them again.
#include "platform/dos/dos_indexes.h"

#include <algorithm>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_name.h"
#include "platform/dos/dos_paths.h"

namespace {

DirStamp StampOf(const FsStat& stat) {
  return {stat.mtime_ns, stat.ctime_ns, stat.size, stat.inode, stat.device};
}

// A live entry of the index is shown under the alias (given in any case).
bool AliasTaken(const DirIndex& index, std::string_view alias) {
  if (index.aliases.empty()) return false;
  auto it = index.aliases.find(alias);
  if (it == index.aliases.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](uint32_t i) { return index.Live(i); });
}

}  // namespace

void DosIndexes::Drop(const std::string& dir) {
  auto it = indexes_.find(dir);
  if (it == indexes_.end()) return;
  if (it->second->watch >= 0) {
    fs_.Unwatch(it->second->watch);
    watched_.erase(it->second->watch);
  }
  indexes_.erase(it);
  ++epoch_;
}

void DosIndexes::BeginStep() {
  if (steps_ == 0) {
    Drain();
    ++step_;
  }
  ++steps_;
}

void DosIndexes::Drain() {
  if (watched_.empty() || steps_ > 0) return;
  std::vector<FsChange>& changes = changes_;
  if (fs_.Changes(&changes) != kDosOk) changes = {{-1, FsChange::kLost, {}, FsType::kFile}};
  for (const FsChange& change : changes) {
    if (change.watch < 0) {  // reports were lost
      for (auto& [dir, index] : indexes_) index->stale = true;
      continue;
    }
    auto watched = watched_.find(change.watch);
    if (watched == watched_.end()) continue;
    DirIndex& index = *watched->second;
    if (change.kind == FsChange::kLost) {
      Drop(std::string(index.dir));  // a copy: the index goes
      continue;
    }
    // Our own changes are reported too and are already applied.
    const uint32_t hash = HashUpper(change.name);
    const uint32_t present = FindExact(index, change.name, hash);
    if (change.kind == FsChange::kAdded && present == kNoEntry) {
      Add(index, change.name, change.type, hash);
    }
    if (change.kind == FsChange::kRemoved && present != kNoEntry) {
      index.listing.names[present].flags |= kEntryRemoved;
    }
  }
}

DirIndex* DosIndexes::Find(const std::string& dir) {
  // A step names the same two directories (the uploads' and the area) again and again.
  for (const Recent& recent : recent_) {
    if (recent.index != nullptr && recent.epoch == epoch_ && recent.index->dir == dir) {
      return recent.index;
    }
  }
  auto it = indexes_.find(dir);
  if (it == indexes_.end()) return nullptr;
  next_recent_ = (next_recent_ + 1) % std::size(recent_);
  recent_[next_recent_] = {it->second.get(), epoch_};
  return it->second.get();
}

DirIndex* DosIndexes::Index(const std::string& dir, int* error, bool drain) {
  if (drain) Drain();
  DirIndex* found = Find(dir);
  if (found != nullptr && found->watch >= 0 && !found->stale) {
    *error = kDosOk;
    return found;
  }
  // In a step, a directory that other machines share is taken as it is, unless the one
  // making the step asked for it to be read again (Dos::ReadAgain): what other nodes
  // change there is told by what they record under the lock, and our own changes keep it
  // current.
  if (steps_ > 0 && found != nullptr && found->shared && !found->stale) {
    *error = kDosOk;
    return found;
  }
  FsStat stat;
  *error = DosDirError(fs_.Stat(dir, &stat));
  if (*error == kDosOk && stat.type != FsType::kDirectory) *error = kDosPathNotFound;
  if (*error != kDosOk) {
    Drop(dir);
    return nullptr;
  }
  if (found != nullptr && !found->stale && found->stamp == StampOf(stat)) {
    return found;
  }
  return Read(dir, stat, error, nullptr);
}

DirIndex* DosIndexes::IndexPart(const std::string& dir, FsListing part, int* error) {
  Drain();
  FsStat stat;
  *error = DosDirError(fs_.Stat(dir, &stat));
  if (*error == kDosOk && stat.type != FsType::kDirectory) *error = kDosPathNotFound;
  if (*error != kDosOk) {
    Drop(dir);
    return nullptr;
  }
  return Read(dir, stat, error, &part);
}

DirIndex* DosIndexes::Read(const std::string& dir, const FsStat& stat, int* error,
                           FsListing* part) {
  std::unique_ptr<DirIndex>& slot = indexes_[dir];
  if (!slot) {
    slot = std::make_unique<DirIndex>();
    slot->dir = dir;
    // Watched before it is listed, so no change falls between the two.
    int watch;
    if (watching_ && fs_.Watch(dir, &watch) == kDosOk && watched_.count(watch) == 0) {
      slot->watch = watch;
      watched_[watch] = slot.get();
    } else {
      // A file system that cannot say is taken for one that others share.
      bool local = false;
      slot->shared = fs_.LocalPath(dir, &local) != kDosOk || !local;
    }
  }
  DirIndex& index = *slot;
  FsListing names;
  if (part != nullptr) {
    names = std::move(*part);
    index.part = true;
  } else if (index.part) {
    // Its own entries, each as it is now; the directory's others stay unread.
    for (uint32_t i = 0; i < index.size(); ++i) {
      FsStat entry;
      if (index.Live(i) && fs_.LinkStat(JoinHostPath(dir, index.Host(i)), &entry) == kDosOk) {
        names.Add(index.Host(i), entry.type);
      }
    }
  } else if ((*error = DosDirError(fs_.List(dir, &names))) != kDosOk) {
    Drop(dir);
    return nullptr;
  }
  // Stamped before the listing: a change made while it is read shows as a new stamp.
  index.stamp = StampOf(stat);
  index.stale = false;
  index.unwatched_current = false;
  index.read_in_step = steps_ > 0 ? step_ : 0;
  Build(index, std::move(names));
  *error = kDosOk;
  return &index;
}

DirIndex* DosIndexes::IndexFor(const std::string& dir, std::string_view name, uint32_t hash,
                               int* error, bool drain) {
  if (drain) Drain();
  DirIndex* found = Find(dir);
  if (found != nullptr && found->stale && found->unwatched_current) {
    const uint32_t i = FindExact(*found, name, hash);
    FsStat stat;
    if (i != kNoEntry && fs_.LinkStat(JoinHostPath(dir, name), &stat) == kDosOk &&
        stat.type == (*found)[i].type) {
      *error = kDosOk;
      return found;
    }
  }
  return Index(dir, error, false);
}

bool DosIndexes::DosNameUsed(const DirIndex& index, std::string_view name, uint32_t hash) {
  return ForEachKeyed(
      index, name, [&](uint32_t i) { return HasDosName(index, i, name); }, hash);
}

bool DosIndexes::KeyUsed(const DirIndex& index, std::string_view key, uint32_t hash) {
  return ForEachKeyed(
      index, key, [](uint32_t) { return true; }, hash);
}

bool DosIndexes::KeyUsedAnywhere(std::string_view key) const {
  const uint32_t hash = HashUpper(key);
  for (const auto& [dir, index] : indexes_) {
    if (KeyUsed(*index, key, hash)) return true;
  }
  return false;
}

bool DosIndexes::KeyUsedOutside(std::string_view key, const DirIndex& index) const {
  const uint32_t hash = HashUpper(key);
  for (const auto& [dir, other] : indexes_) {
    if (other.get() != &index && KeyUsed(*other, key, hash)) return true;
  }
  return false;
}

// Watched indexes take in the change reports; the others are checked against their
// change stamps.
void DosIndexes::Refresh() {
  Drain();
  std::vector<std::string> unwatched;
  for (const auto& [dir, index] : indexes_) {
    if (index->watch < 0 || index->stale) unwatched.push_back(dir);
  }
  int error;
  for (const std::string& dir : unwatched) Index(dir, &error, false);
}

void DosIndexes::Build(DirIndex& index, FsListing listing) {
  ++epoch_;
  // A name once shown stays shown for the run while its file exists, so a scan and the
  // lookups that follow it agree even when another process added a clashing name.
  DirIndex before;
  std::swap(before.listing, index.listing);
  std::swap(before.slots, index.slots);
  std::swap(before.aliases, index.aliases);
  std::swap(before.alias_of, index.alias_of);
  // Most names share their upper-case form with no other entry, and are shown under it
  // when it is a legal DOS name: they need nothing more. Those that share it are named
  // as a group.
  SetEntries(index, std::move(listing), &shared_);
  std::vector<DosEntry>& entries = index.listing.names;
  const auto count = static_cast<uint32_t>(entries.size());
  if (before.size() != 0) {
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t old = FindExact(before, index.Host(i));
      if (old == kNoEntry) continue;
      if (before.Aliased(old)) AliasEntry(index, i, before.alias_of.at(old));
      entries[i].flags |= kEntryNamed;
    }
  }
  std::vector<uint32_t> need_alias;
  for (uint32_t i : shared_) {
    if ((entries[i].flags & kEntryNamed) == 0) NameGroup(index, i, need_alias);
  }
  // Alone in its name: it keeps it, unless it is no DOS name or a kept alias has it.
  for (uint32_t i = 0; i < count; ++i) {
    if ((entries[i].flags & kEntryNamed) != 0) {
      entries[i].flags &= ~kEntryNamed;
      continue;
    }
    std::string_view host = index.Host(i);
    if (!IsDosName(host) || AliasTaken(index, host)) need_alias.push_back(i);
  }
  // Aliases numbered in name order, so the same directory gives the same aliases.
  std::sort(need_alias.begin(), need_alias.end(),
            [&](uint32_t a, uint32_t b) { return index.Host(a) < index.Host(b); });
  for (uint32_t i : need_alias) AliasEntry(index, i, aliases_.AliasFor(index, index.Host(i)));
}

// The legal names first, so an alias never takes a name that a host entry has; of names
// equal in upper case the first in byte order (the upper-case spelling) keeps it.
void DosIndexes::NameGroup(DirIndex& index, uint32_t first, std::vector<uint32_t>& need_alias) {
  std::vector<DosEntry>& entries = index.listing.names;
  const std::string_view name = index.Host(first);
  group_.clear();
  bool taken = false;
  auto collect = [&](uint32_t i) {
    if ((entries[i].flags & kEntryNamed) != 0) {
      taken = taken || HasDosName(index, i, name);
    } else if (CompareUpper(index.Host(i), name) == 0) {
      group_.push_back(i);
    }
    return false;
  };
  ForEachKeyed(index, name, collect);
  std::sort(group_.begin(), group_.end(),
            [&](uint32_t a, uint32_t b) { return index.Host(a) < index.Host(b); });
  for (uint32_t i : group_) {
    // Named now, so the pass over the single names leaves it; the named mark goes there.
    entries[i].flags |= kEntryNamed;
    if (!taken && IsDosName(index.Host(i))) {
      taken = true;
    } else {
      need_alias.push_back(i);
    }
  }
}

void DosIndexes::Add(DirIndex& index, std::string_view host_name, FsType type, uint32_t hash) {
  bool legal = IsDosName(host_name) && !DosNameUsed(index, host_name, hash);
  uint32_t i = AddEntry(index, host_name, type, hash);
  if (i != kNoEntry && !legal) AliasEntry(index, i, aliases_.AliasFor(index, host_name));
}

uint32_t DosIndexes::Lookup(const DirIndex& index, std::string_view name, uint32_t hash,
                            bool directories_only) {
  uint32_t exact = kNoEntry;
  uint32_t by_dos = kNoEntry;
  uint32_t by_upper = kNoEntry;
  ForEachKeyed(
      index, name,
      [&](uint32_t i) {
        const FsType type = index[i].type;
        // A link may name a directory; what it names shows when it is used.
        if (directories_only && type != FsType::kDirectory && type != FsType::kLink) return false;
        std::string_view host = index.Host(i);
        if (host == name) {
          exact = i;
          return true;
        }
        if (by_dos == kNoEntry && HasDosName(index, i, name)) by_dos = i;
        if (by_upper == kNoEntry && CompareUpper(host, name) == 0) by_upper = i;
        return false;
      },
      hash);
  if (exact != kNoEntry) return exact;
  return by_dos != kNoEntry ? by_dos : by_upper;
}

void DosIndexes::ReadAgain(const std::string& dir) {
  if (DirIndex* index = Find(dir)) {
    index->stale = true;
    index->unwatched_current = false;
  }
}

void DosIndexes::StopWatching() {
  // What was reported up to now is applied first, so that an index stays current to here.
  Drain();
  watching_ = false;
  fs_.UnwatchAll();
  for (auto& [watch, index] : watched_) {
    index->watch = -1;
    // Changes after the last report are not in it; one whose reports were lost is not
    // current either.
    index->unwatched_current = !index->stale;
    index->stale = true;
  }
  watched_.clear();
  changes_.clear();
}

bool DosIndexes::Watched(const std::string& dir) const {
  auto it = indexes_.find(dir);
  return it != indexes_.end() && Watched(*it->second);
}

bool DosIndexes::Confirm(const std::string& dir, std::string_view host_name) {
  FsStat stat;
  if (fs_.Stat(JoinHostPath(dir, host_name), &stat) == kDosOk) return true;
  Drop(dir);
  return false;
}

// Only for a directory that is not watched. Another process's change made between our
// lookup and our own change hides behind ours until the directory changes again; our
// moves never replace a file, so this can only refuse a move, never lose a file.
void DosIndexes::Restamp(DirIndex& index) {
  if (index.watch >= 0) return;
  FsStat stat;
  if (fs_.Stat(index.dir, &stat) != kDosOk) {
    Drop(index.dir);
    return;
  }
  index.stamp = StampOf(stat);
}

void DosIndexes::NoteAdded(const std::string& dir, std::string_view host_name, FsType type,
                           uint32_t hash) {
  if (DirIndex* index = Find(dir)) NoteAdded(*index, host_name, type, hash);
}

void DosIndexes::NoteAdded(DirIndex& index, std::string_view host_name, FsType type,
                           uint32_t hash) {
  Add(index, host_name, type, hash);
  Restamp(index);
}

// Marked, not erased: searches hold no positions, and the keys skip removed entries.
void DosIndexes::NoteRemoved(DirIndex& index, uint32_t entry) {
  index.listing.names[entry].flags |= kEntryRemoved;
  Restamp(index);
}

void DosIndexes::NoteRemoved(const std::string& dir, std::string_view host_name) {
  DirIndex* index = Find(dir);
  if (index == nullptr) return;
  uint32_t i = FindExact(*index, host_name);
  if (i != kNoEntry) index->listing.names[i].flags |= kEntryRemoved;
  Restamp(*index);
}
