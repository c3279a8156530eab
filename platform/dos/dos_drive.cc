// DosDrive: path resolution, directory indexes and aliases.
#include "platform/dos/dos_drive.h"

#include <algorithm>

#include "platform/dos/dos.h"
#include "platform/dos/dos_name.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

void Apply(std::vector<std::string>& dirs, std::string_view part) {
  if (part.empty() || part == ".") return;
  if (part == "..") {
    if (!dirs.empty()) dirs.pop_back();
    return;
  }
  dirs.emplace_back(part);
}

DirStamp StampOf(const FsStat& stat) {
  return {stat.mtime_ns, stat.ctime_ns, stat.size, stat.inode, stat.device};
}

// A live entry of the index is shown under the alias.
bool AliasTaken(const DirIndex& index, const std::string& alias) {
  if (index.aliases.empty()) return false;
  auto it = index.aliases.find(alias);
  if (it == index.aliases.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](uint32_t i) { return !index.entries[i].removed; });
}

std::string FileKey(const std::string& dir, const std::string& host_name) {
  return dir + '\0' + host_name;
}

}  // namespace

DosPath SplitDosPath(std::string_view dos_path, const std::string& current_dir) {
  DosPath path;
  if (HasDrive(dos_path)) dos_path.remove_prefix(2);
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
  std::string path;
  path.reserve(dir.size() + 1 + name.size());
  path += dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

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

int DosDrive::ResolvePath(std::string_view dos_path, const std::string** host_dir,
                          std::string* last) {
  if (HasDrive(dos_path)) dos_path.remove_prefix(2);
  size_t end = dos_path.size();
  while (end > 0 && !IsSeparator(dos_path[end - 1])) --end;
  std::string_view written = dos_path.substr(0, end);
  std::string_view name = dos_path.substr(end);
  if (name == "." || name == "..") {  // names a directory: the whole path is one
    written = dos_path;
    name = {};
  }
  // A relative directory is taken from the current one.
  std::string_view key = written;
  if (written.empty() || !IsSeparator(written[0])) {
    relative_key_.assign(current_dir).append(1, '\0').append(written);
    key = relative_key_;
  }
  auto it = written_dirs_.find(key);
  if (it == written_dirs_.end()) {
    DosPath path = SplitDosPath(dos_path, current_dir);
    std::string host;
    if (int error = ResolveDir(path.dirs, &host)) return error;
    it = written_dirs_.emplace(key, std::move(host)).first;
  }
  *host_dir = &it->second;
  last->assign(name);
  return kDosOk;
}

void DosDrive::Drop(const std::string& dir) {
  auto it = indexes_.find(dir);
  if (it == indexes_.end()) return;
  if (it->second->watch >= 0) {
    fs_.Unwatch(it->second->watch);
    watched_.erase(it->second->watch);
  }
  indexes_.erase(it);
}

void DosDrive::BeginStep() {
  if (steps_ == 0) {
    Drain();
    ++step_;
  }
  ++steps_;
}

void DosDrive::Drain() {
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
    bool present = FindExact(index, change.name) != nullptr;
    if (change.kind == FsChange::kAdded && !present) Add(index, change.name, change.type);
    if (change.kind == FsChange::kRemoved && present) Remove(index, change.name);
  }
}

DirIndex* DosDrive::Index(const std::string& dir, int* error, bool drain) {
  if (drain) Drain();
  auto it = indexes_.find(dir);
  if (it != indexes_.end() && it->second->watch >= 0 && !it->second->stale) {
    *error = kDosOk;
    return it->second.get();
  }
  // In a step, a directory that other machines share is read once, whatever its stamp
  // says; within the step our own changes keep it current.
  const bool read_anew = steps_ > 0 && it != indexes_.end() && it->second->shared;
  if (read_anew && it->second->read_in_step == step_) {
    *error = kDosOk;
    return it->second.get();
  }
  FsStat stat;
  *error = fs_.Stat(dir, &stat);
  if (*error == kDosOk && stat.type != FsType::kDirectory) *error = kDosPathNotFound;
  if (*error != kDosOk) {
    if (*error == kDosFileNotFound) *error = kDosPathNotFound;
    Drop(dir);
    return nullptr;
  }
  if (it != indexes_.end() && !it->second->stale && !read_anew &&
      it->second->stamp == StampOf(stat)) {
    return it->second.get();
  }
  std::unique_ptr<DirIndex>& slot = indexes_[dir];
  if (!slot) {
    slot = std::make_unique<DirIndex>();
    slot->dir = dir;
    // Watched before it is listed, so no change falls between the two.
    int watch;
    if (fs_.Watch(dir, &watch) == kDosOk && watched_.count(watch) == 0) {
      slot->watch = watch;
      watched_[watch] = slot.get();
    } else {
      // A file system that cannot say is taken for one that others share.
      bool local = false;
      slot->shared = fs_.LocalPath(dir, &local) != kDosOk || !local;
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
  index.stale = false;
  index.read_in_step = steps_ > 0 ? step_ : 0;
  Build(index, std::move(names));
  return &index;
}

bool DosDrive::DosNameUsed(const DirIndex& index, const std::string& name) const {
  return ForEachKeyed(index, name, [&](uint32_t i) { return index.entries[i].dos == name; });
}

bool DosDrive::KeyUsed(const DirIndex& index, const std::string& key) {
  return ForEachKeyed(index, key, [](uint32_t) { return true; });
}

bool DosDrive::AliasFree(const std::string& alias) const {
  if (alias_owner_.count(alias) != 0) return false;
  for (const auto& [dir, index] : indexes_) {
    if (KeyUsed(*index, alias)) return false;
  }
  return true;
}

std::string DosDrive::AliasFor(DirIndex& index, const std::string& host_name) {
  std::string key = FileKey(index.dir, host_name);
  if (auto it = alias_of_.find(key); it != alias_of_.end()) {
    // Kept unless the directory now holds an entry of that name.
    if (!KeyUsed(index, it->second)) return it->second;
    alias_owner_.erase(it->second);
    alias_of_.erase(it);
  }
  return NewAlias(key, host_name);
}

std::string DosDrive::NewAlias(const std::string& key, const std::string& host_name) {
  // A name that is an alias already is numbered anew from its stem.
  std::string base = host_name;
  if (HasAliasForm(host_name)) {
    size_t dot = host_name.find('.');
    base = host_name.substr(0, host_name.rfind('~', dot));
    if (dot != std::string::npos) base += host_name.substr(dot);
  }
  std::string alias;
  for (int n = 1;; ++n) {
    alias = AliasCandidate(base, n);
    if (AliasFree(alias)) break;
  }
  alias_of_[key] = alias;
  alias_owner_[alias] = key;
  return alias;
}

bool DosDrive::KeyUsedOutside(const std::string& key, const DirIndex& index) const {
  for (const auto& [dir, other] : indexes_) {
    if (other.get() != &index && KeyUsed(*other, key)) return true;
  }
  return false;
}

// Watched indexes take in the change reports; the others are checked against their
// change stamps.
void DosDrive::Refresh() {
  Drain();
  std::vector<std::string> unwatched;
  for (const auto& [dir, index] : indexes_) {
    if (index->watch < 0 || index->stale) unwatched.push_back(dir);
  }
  int error;
  for (const std::string& dir : unwatched) Index(dir, &error, false);
}

std::string DosDrive::CurrentName(const std::string& dir, std::string_view name) {
  std::string current(name);
  int error;
  DirIndex* index = Index(dir, &error, false);
  const DosEntry* entry = index ? Lookup(*index, name) : nullptr;
  // A host name of an alias's form may be an alias given on the host: it is checked as
  // one, so that another node's file of that name never makes it a duplicate.
  if (entry == nullptr || entry->dos != UpperAscii(name) ||
      (entry->dos == UpperAscii(entry->host) && !HasAliasForm(entry->dos))) {
    return current;
  }
  std::string host = entry->host;
  Refresh();
  // The refresh may have read the directory again.
  index = Index(dir, &error, false);
  entry = index ? FindExact(*index, host) : nullptr;
  if (entry == nullptr) return current;  // gone: the move reports it
  if (!KeyUsedOutside(entry->dos, *index)) return entry->dos;
  auto i = static_cast<uint32_t>(entry - index->entries.data());
  std::string key = FileKey(dir, host);
  alias_owner_.erase(entry->dos);
  alias_of_.erase(key);
  std::string alias = NewAlias(key, host);
  Realias(*index, i, alias);
  return alias;
}

std::vector<std::string> DosDrive::AliasedFiles(const std::string& dir) {
  int error;
  DirIndex* index = Index(dir, &error);
  std::vector<std::string> names;
  if (index == nullptr) return names;
  for (const auto& [alias, shown] : index->aliases) {
    for (uint32_t i : shown) {
      const DosEntry& entry = index->entries[i];
      bool hidden = !entry.host.empty() && entry.host[0] == '.';
      if (!entry.removed && !hidden && entry.type == FsType::kFile && entry.dos == alias) {
        names.push_back(alias);
      }
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

void DosDrive::Build(DirIndex& index, std::vector<FsName> names) {
  // A name once shown stays shown for the run while its file exists, so a scan and the
  // lookups that follow it agree even when another process added a clashing name.
  DirIndex before;
  std::swap(before.entries, index.entries);
  std::swap(before.slots, index.slots);
  std::swap(before.aliases, index.aliases);
  ClearEntries(index, names.size());
  // Most names share their upper-case form with no other entry; only those that do are
  // named as a group.
  std::vector<bool> shared;
  AddEntries(index, names, shared);
  // An entry that shares its name: the entries it shares it with, added before it.
  for (size_t i = 0; i < names.size(); ++i) {
    if (shared[i])
      ForEachKeyed(
          index, UpperAscii(index.entries[i].host),
          [&](uint32_t j) {
            shared[j] = true;
            return false;
          },
          index.entries[i].hash);
  }
  std::vector<bool> named(index.entries.size(), false);
  if (!before.entries.empty()) {
    for (uint32_t i = 0; i < index.entries.size(); ++i) {
      if (const DosEntry* old = FindExact(before, index.entries[i].host)) {
        NameEntry(index, i, old->dos);
        named[i] = true;
      }
    }
  }
  std::vector<uint32_t> need_alias;
  for (uint32_t i = 0; i < index.entries.size(); ++i) {
    if (named[i]) continue;
    DosEntry& entry = index.entries[i];
    if (shared[i]) {
      NameGroup(index, i, named, need_alias);
      continue;
    }
    // Alone in its name: it keeps it, unless it is no DOS name or a kept alias has it.
    std::string upper = UpperAscii(entry.host);
    named[i] = true;
    if (IsDosName(entry.host) && !AliasTaken(index, upper)) {
      NameEntry(index, i, std::move(upper), false);
    } else {
      need_alias.push_back(i);
    }
  }
  // Aliases numbered in name order, so the same directory gives the same aliases.
  std::sort(need_alias.begin(), need_alias.end(),
            [&](uint32_t a, uint32_t b) { return index.entries[a].host < index.entries[b].host; });
  for (uint32_t i : need_alias) {
    NameEntry(index, i, AliasFor(index, index.entries[i].host), true);
  }
}

// The legal names first, so an alias never takes a name that a host entry has; of names
// equal in upper case the first in byte order (the upper-case spelling) keeps it.
void DosDrive::NameGroup(DirIndex& index, uint32_t first, std::vector<bool>& named,
                         std::vector<uint32_t>& need_alias) {
  std::string upper = UpperAscii(index.entries[first].host);
  group_.clear();
  bool taken = false;
  auto collect = [&](uint32_t i) {
    if (named[i]) {
      taken = taken || index.entries[i].dos == upper;
    } else if (CompareUpper(index.entries[i].host, upper) == 0) {
      group_.push_back(i);
    }
    return false;
  };
  ForEachKeyed(index, upper, collect, index.entries[first].hash);
  std::sort(group_.begin(), group_.end(),
            [&](uint32_t a, uint32_t b) { return index.entries[a].host < index.entries[b].host; });
  for (uint32_t i : group_) {
    named[i] = true;
    if (!taken && IsDosName(index.entries[i].host)) {
      NameEntry(index, i, upper, false);
      taken = true;
    } else {
      need_alias.push_back(i);
    }
  }
}

void DosDrive::Add(DirIndex& index, const std::string& host_name, FsType type) {
  std::string upper = UpperAscii(host_name);
  bool legal = IsDosName(host_name) && !DosNameUsed(index, upper);
  uint32_t i = AddEntry(index, host_name, type);
  if (legal) {
    NameEntry(index, i, upper, false);
  } else {
    NameEntry(index, i, AliasFor(index, host_name), true);
  }
}

const DosEntry* DosDrive::Lookup(DirIndex& index, std::string_view name, bool directories_only) {
  std::string upper = UpperAscii(name);
  const DosEntry* exact = nullptr;
  const DosEntry* by_dos = nullptr;
  const DosEntry* by_upper = nullptr;
  ForEachKeyed(index, upper, [&](uint32_t i) {
    const DosEntry& entry = index.entries[i];
    // A link may name a directory; what it names shows when it is used.
    if (directories_only && entry.type != FsType::kDirectory && entry.type != FsType::kLink)
      return false;
    if (entry.host == name) {
      exact = &entry;
      return true;
    }
    if (by_dos == nullptr && entry.dos == upper) by_dos = &entry;
    if (by_upper == nullptr && CompareUpper(entry.host, upper) == 0) by_upper = &entry;
    return false;
  });
  if (exact != nullptr) return exact;
  return by_dos != nullptr ? by_dos : by_upper;
}

bool DosDrive::Watched(const std::string& dir) const {
  auto it = indexes_.find(dir);
  return it != indexes_.end() && it->second->watch >= 0 && !it->second->stale;
}

bool DosDrive::Confirm(const std::string& dir, const DosEntry& entry) {
  FsStat stat;
  if (fs_.Stat(JoinHostPath(dir, entry.host), &stat) == kDosOk) return true;
  Drop(dir);
  return false;
}

// Only for a directory that is not watched. Another process's change made between our
// lookup and our own change hides behind ours until the directory changes again; our
// moves never replace a file, so this can only refuse a move, never lose a file.
void DosDrive::Restamp(DirIndex& index) {
  if (index.watch >= 0) return;
  FsStat stat;
  if (fs_.Stat(index.dir, &stat) != kDosOk) {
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

void DosDrive::Remove(DirIndex& index, const std::string& host_name) {
  // Marked, not erased: searches hold no positions, and the keys skip removed entries.
  if (const DosEntry* entry = FindExact(index, host_name)) {
    index.entries[entry - index.entries.data()].removed = true;
  }
}

void DosDrive::NoteRemoved(const std::string& dir, const std::string& host_name) {
  auto it = indexes_.find(dir);
  if (it == indexes_.end()) return;
  Remove(*it->second, host_name);
  Restamp(*it->second);
}
