// DosDrive: path resolution, directory indexes and aliases.
#include "platform/dos_drive.h"

#include <algorithm>

#include "platform/dos.h"
#include "platform/dos_name.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Empty components and "." change nothing, so doubled separators collapse, and ".." at the root
// stays at the root instead of failing.
void Apply(std::vector<std::string>& dirs, std::string_view part) {
  if (part.empty() || part == ".") return;
  if (part == "..") {
    if (!dirs.empty()) dirs.pop_back();
    return;
  }
  dirs.emplace_back(part);
}

DirStamp StampOf(const FsStat& stat) {
  return {stat.mtime_ns, stat.ctime_ns, stat.inode, stat.device};
}

// The zero byte cannot occur in a host path, so two different pairs of directory and name never
// give the same key.
std::string FileKey(const std::string& dir, const std::string& host_name) {
  return dir + '\0' + host_name;
}

}  // namespace

// With current_dir "A/B", the path "C:..\X\F.TXT" loses its drive letter, starts from A and B,
// drops B at "..", and gives the directories A and X with the last name F.TXT. Nothing is looked
// up on the host here.
DosPath SplitDosPath(std::string_view dos_path, const std::string& current_dir) {
  DosPath path;
  if (dos_path.size() >= 2 && dos_path[1] == ':' &&
      ((dos_path[0] >= 'A' && dos_path[0] <= 'Z') || (dos_path[0] >= 'a' && dos_path[0] <= 'z'))) {
    dos_path.remove_prefix(2);
  }
  std::vector<std::string_view> parts;
  if (dos_path.empty() || !IsSeparator(dos_path[0])) {
    std::string_view cwd(current_dir);
    size_t start = 0;
    while (start < cwd.size()) {
      size_t end = std::min(cwd.find('/', start), cwd.size());
      Apply(path.dirs, cwd.substr(start, end - start));
      start = end + 1;
    }
  }
  // The end of the path counts as a separator, so parts holds at least one element and back() is
  // valid even for an empty path.
  size_t start = 0;
  for (size_t i = 0; i <= dos_path.size(); ++i) {
    if (i == dos_path.size() || IsSeparator(dos_path[i])) {
      parts.push_back(dos_path.substr(start, i - start));
      start = i + 1;
    }
  }
  for (size_t i = 0; i + 1 < parts.size(); ++i) Apply(path.dirs, parts[i]);
  std::string_view last = parts.back();
  if (last == "." || last == "..") {
    Apply(path.dirs, last);
  } else {
    path.last = std::string(last);
  }
  return path;
}

std::string JoinHostPath(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// Turns each component into its host spelling and caches every prefix that resolves: for A and X
// the keys are "/A" and "/A/X". Keys keep the caller's spelling. A failure is not cached and
// leaves *host_dir untouched.
int DosDrive::ResolveDir(const std::vector<std::string>& dirs, std::string* host_dir) {
  std::string key;
  std::string host = "/";
  for (const std::string& part : dirs) {
    key += '/';
    key += part;
    if (auto it = dirs_.find(key); it != dirs_.end()) {
      host = it->second;
      continue;
    }
    std::string exact = JoinHostPath(host, part);
    FsStat stat;
    if (fs_.Stat(exact, &stat) == kDosOk && stat.type == FsType::kDirectory) {
      host = exact;
    } else {
      int error;
      DirIndex* index = Index(host, &error);
      const DosEntry* entry = index ? Lookup(*index, part, true) : nullptr;
      if (entry == nullptr) return kDosPathNotFound;
      host = JoinHostPath(host, entry->host);
    }
    dirs_[key] = host;
  }
  *host_dir = host;
  return kDosOk;
}

// Frees the index with its entries, so pointers from Index or Lookup for this directory die here.
// Restamp passes the index's own dir string, so dir must not be read after the erase.
void DosDrive::Drop(const std::string& dir) {
  auto it = indexes_.find(dir);
  if (it == indexes_.end()) return;
  if (it->second->watch >= 0) {
    fs_.Unwatch(it->second->watch);
    watched_.erase(it->second->watch);
  }
  indexes_.erase(it);
}

void DosDrive::Drain() {
  if (watched_.empty()) return;
  std::vector<FsChange> changes;
  if (fs_.Changes(&changes) != kDosOk) changes = {{-1, FsChange::kLost, {}, FsType::kFile}};
  for (const FsChange& change : changes) {
    if (change.watch < 0) {
      // Reports were lost: every index is read again at its next use.
      for (auto& [dir, index] : indexes_) {
        index->stamp = DirStamp();
        // Left set, it would make Index adopt the new stamp without listing again.
        index->changed = false;
      }
      continue;
    }
    auto watched = watched_.find(change.watch);
    if (watched == watched_.end()) continue;
    // Copied, because Drop erases the watched_ entry that holds the string.
    std::string dir = watched->second;
    if (change.kind == FsChange::kLost) {
      Drop(dir);
      continue;
    }
    DirIndex& index = *indexes_.at(dir);
    // Our own changes are reported too and are already applied.
    const DosEntry* entry = Lookup(index, change.name);
    // Lookup also matches by alias or regardless of case, so only an equal host name proves that
    // this file is already indexed.
    bool present = entry != nullptr && entry->host == change.name;
    if (change.kind == FsChange::kAdded && !present) Add(index, change.name, change.type);
    if (change.kind == FsChange::kRemoved && present) Remove(index, change.name);
    // Set even when nothing was applied: our own change moved the directory's stamp too, and Index
    // can then take the new stamp without a listing.
    index.changed = true;
  }
}

// Returns the directory's index, or null with *error set. Reports are drained before stamps are
// compared, so a change already reported and applied need not cost a new listing. The pointer
// lasts until the directory is dropped.
DirIndex* DosDrive::Index(const std::string& dir, int* error) {
  Drain();
  FsStat stat;
  *error = fs_.Stat(dir, &stat);
  if (*error == kDosOk && stat.type != FsType::kDirectory) *error = kDosPathNotFound;
  if (*error != kDosOk) {
    if (*error == kDosFileNotFound) *error = kDosPathNotFound;
    Drop(dir);
    return nullptr;
  }
  auto it = indexes_.find(dir);
  if (it != indexes_.end()) {
    DirIndex& index = *it->second;
    if (index.stamp == StampOf(stat)) return &index;
    if (index.changed) {  // the change was reported and is applied
      index.stamp = StampOf(stat);
      index.changed = false;
      return &index;
    }
  }
  // A reread keeps the old object, since Build takes the names shown so far from its entries and
  // its watch goes on.
  std::unique_ptr<DirIndex>& slot = indexes_[dir];
  if (!slot) {
    slot = std::make_unique<DirIndex>();
    slot->dir = dir;
    // Watched before it is listed, so no change falls between the two.
    int watch;
    // A watch number already held belongs to another path; this index then stays unwatched and
    // goes by its stamp alone.
    if (fs_.Watch(dir, &watch) == kDosOk && watched_.count(watch) == 0) {
      slot->watch = watch;
      watched_[watch] = dir;
    }
  }
  DirIndex& index = *slot;
  std::vector<FsName> names;
  if ((*error = fs_.List(dir, &names)) != kDosOk) {
    Drop(dir);
    return nullptr;
  }
  // Stamped before the listing: a change made while it is read shows as a new stamp.
  index.stamp = StampOf(stat);
  index.changed = false;
  Build(index, std::move(names));
  return &index;
}

// Finding the key is not enough, because by_key also files entries under their upper-cased host
// names; some entry must really show this name.
bool DosDrive::DosNameUsed(const DirIndex& index, const std::string& name) const {
  auto it = index.by_key.find(name);
  if (it == index.by_key.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](uint32_t i) { return index.entries[i].dos == name; });
}

// An alias must be unused across the drive, not just in its directory: no file may own it, and no
// index held may have it as a DOS name or upper-cased host name.
bool DosDrive::AliasFree(const std::string& alias) const {
  if (alias_owner_.count(alias) != 0) return false;
  for (const auto& [dir, index] : indexes_) {
    if (index->by_key.count(alias) != 0) return false;
  }
  return true;
}

// Gives a file the alias it had before, even when its index was dropped and rebuilt. alias_of_ and
// alias_owner_ are inverses and must change together.
std::string DosDrive::AliasFor(DirIndex& index, const std::string& host_name) {
  std::string key = FileKey(index.dir, host_name);
  if (auto it = alias_of_.find(key); it != alias_of_.end()) {
    // Kept unless the directory now holds an entry of that name.
    if (index.by_key.count(it->second) == 0) return it->second;
    alias_owner_.erase(it->second);
    alias_of_.erase(it);
  }
  std::string alias;
  for (int n = 1;; ++n) {
    alias = AliasCandidate(host_name, n);
    if (AliasFree(alias)) break;
  }
  alias_of_[key] = alias;
  alias_owner_[alias] = key;
  return alias;
}

void DosDrive::Build(DirIndex& index, std::vector<FsName> names) {
  std::sort(names.begin(), names.end(),
            [](const FsName& a, const FsName& b) { return a.name < b.name; });
  // A name once shown stays shown for the run while its file exists, so a scan and the
  // lookups that follow it agree even when another process added a clashing name.
  std::unordered_map<std::string, std::string> shown_before;
  for (DosEntry& entry : index.entries) {
    if (!entry.removed) shown_before.emplace(std::move(entry.host), std::move(entry.dos));
  }
  index.entries.clear();
  index.by_key.clear();
  index.entries.reserve(names.size());
  index.by_key.reserve(names.size());
  for (FsName& name : names) {
    uint32_t i = static_cast<uint32_t>(index.entries.size());
    DosEntry& entry = index.entries.emplace_back();
    entry.host = std::move(name.name);
    entry.type = name.type;
    index.by_key[UpperAscii(entry.host)].push_back(i);
    if (auto it = shown_before.find(entry.host); it != shown_before.end()) {
      entry.dos = it->second;
      // Filed again only under a different key, or the entry would stand twice in one slot.
      if (entry.dos != UpperAscii(entry.host)) index.by_key[entry.dos].push_back(i);
    }
  }
  // Then the legal names, so an alias never takes a name that a host entry has; of two
  // names equal in upper case the first in byte order (the upper-case one) keeps it.
  std::vector<uint32_t> need_alias;
  for (uint32_t i = 0; i < index.entries.size(); ++i) {
    DosEntry& entry = index.entries[i];
    if (!entry.dos.empty()) continue;
    std::string upper = UpperAscii(entry.host);
    if (IsDosName(entry.host) && !DosNameUsed(index, upper)) {
      entry.dos = upper;
    } else {
      need_alias.push_back(i);
    }
  }
  for (uint32_t i : need_alias) {
    DosEntry& entry = index.entries[i];
    entry.dos = AliasFor(index, entry.host);
    index.by_key[entry.dos].push_back(i);
  }
}

// Enters a new file without renaming those already shown: when foo.txt arrives beside a shown
// FOO.TXT, it gets an alias. entries may reallocate here, which makes pointers from earlier Lookup
// calls stale.
void DosDrive::Add(DirIndex& index, const std::string& host_name, FsType type) {
  uint32_t i = static_cast<uint32_t>(index.entries.size());
  std::string upper = UpperAscii(host_name);
  std::string dos = IsDosName(host_name) && !DosNameUsed(index, upper) ? upper : std::string();
  index.entries.push_back({host_name, dos, type, false});
  index.by_key[upper].push_back(i);
  if (dos.empty()) {
    dos = AliasFor(index, host_name);
    index.entries[i].dos = dos;
    index.by_key[dos].push_back(i);
  }
}

// Prefers the exact host name, then the DOS name, then a host name equal but for case. With
// FOO.TXT shown as itself and foo.txt under an alias, "foo.txt" finds the second and "Foo.Txt" the
// first.
const DosEntry* DosDrive::Lookup(DirIndex& index, std::string_view name, bool directories_only) {
  auto it = index.by_key.find(UpperAscii(name));
  if (it == index.by_key.end()) return nullptr;
  std::string upper = it->first;
  const DosEntry* by_dos = nullptr;
  const DosEntry* by_upper = nullptr;
  for (uint32_t i : it->second) {
    const DosEntry& entry = index.entries[i];
    if (directories_only && entry.type != FsType::kDirectory) continue;
    if (entry.host == name) return &entry;
    if (entry.dos == upper && by_dos == nullptr) by_dos = &entry;
    if (by_upper == nullptr && UpperAscii(entry.host) == upper) by_upper = &entry;
  }
  return by_dos != nullptr ? by_dos : by_upper;
}

// Any Stat failure drops the whole index, so entry must not be used once this has returned false.
bool DosDrive::Confirm(const std::string& dir, const DosEntry& entry) {
  FsStat stat;
  if (fs_.Stat(JoinHostPath(dir, entry.host), &stat) == kDosOk) return true;
  Drop(dir);
  return false;
}

// Only for a directory that is not watched; a watched one learns of our change from its
// report, without the window in which another process's change could hide behind ours.
void DosDrive::Restamp(DirIndex& index) {
  if (index.watch >= 0) return;
  FsStat stat;
  if (fs_.Stat(index.dir, &stat) != kDosOk) {
    // This destroys index, so callers must not touch their reference after Restamp.
    Drop(index.dir);
    return;
  }
  index.stamp = StampOf(stat);
}

void DosDrive::NoteAdded(const std::string& dir, const std::string& host_name, FsType type) {
  auto it = indexes_.find(dir);
  if (it == indexes_.end()) return;
  Add(*it->second, host_name, type);
  Restamp(*it->second);
}

// The entry stays in place, only marked removed, because by_key stores positions that an erase
// would shift. Its alias stays in alias_of_, so a file made again under the same name can get it
// back.
void DosDrive::Remove(DirIndex& index, const std::string& host_name) {
  auto keyed = index.by_key.find(UpperAscii(host_name));
  if (keyed == index.by_key.end()) return;
  auto found = std::find_if(keyed->second.begin(), keyed->second.end(),
                            [&](uint32_t i) { return index.entries[i].host == host_name; });
  if (found == keyed->second.end()) return;
  uint32_t i = *found;
  DosEntry& entry = index.entries[i];
  entry.removed = true;
  for (const std::string& key : {UpperAscii(entry.host), entry.dos}) {
    auto slot = index.by_key.find(key);
    if (slot == index.by_key.end()) continue;
    std::erase(slot->second, i);
    // An empty slot must go, since AliasFree and AliasFor take the mere presence of a key as a
    // name in use.
    if (slot->second.empty()) index.by_key.erase(slot);
  }
}

void DosDrive::NoteRemoved(const std::string& dir, const std::string& host_name) {
  auto it = indexes_.find(dir);
  if (it == indexes_.end()) return;
  Remove(*it->second, host_name);
  Restamp(*it->second);
}
