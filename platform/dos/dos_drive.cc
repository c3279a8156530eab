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

// A live entry of the index is shown under the alias (given in any case).
bool AliasTaken(const DirIndex& index, std::string_view alias) {
  if (index.aliases.empty()) return false;
  auto it = index.aliases.find(alias);
  if (it == index.aliases.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](uint32_t i) { return index.Live(i); });
}

std::string FileKey(const std::string& dir, std::string_view host_name) {
  std::string key;
  key.reserve(dir.size() + 1 + host_name.size());
  key.append(dir).append(1, '\0').append(host_name);
  return key;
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
    const int stat_error = DosReadError(fs_.Stat(exact, &stat));
    // A file system that cannot tell (a read fault, no memory) is no missing directory.
    if (stat_error != kDosOk && !DosNotFound(stat_error) && stat_error != kDosAccessDenied) {
      return stat_error;
    }
    if (stat_error == kDosOk && stat.type == FsType::kDirectory) {
      host = exact;
    } else {
      int error;
      DirIndex* index = Index(host, &error);
      if (index == nullptr && !DosNotFound(error) && error != kDosAccessDenied) return error;
      uint32_t entry = index ? Lookup(*index, part, HashUpper(part), true) : kNoEntry;
      if (entry == kNoEntry) return kDosPathNotFound;
      host = JoinHostPath(host, index->Host(entry));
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
  last->assign(name);
  // A run names the same two directories again and again: they are compared, not hashed.
  for (const RecentDir& recent : recent_dirs_) {
    if (recent.written != nullptr && *recent.written == key) {
      *host_dir = recent.host;
      return kDosOk;
    }
  }
  auto it = written_dirs_.find(key);
  if (it == written_dirs_.end()) {
    DosPath path = SplitDosPath(dos_path, current_dir);
    std::string host;
    if (int error = ResolveDir(path.dirs, &host)) return error;
    it = written_dirs_.emplace(key, std::move(host)).first;
  }
  next_recent_dir_ = (next_recent_dir_ + 1) % std::size(recent_dirs_);
  recent_dirs_[next_recent_dir_] = {&it->first, &it->second};
  *host_dir = &it->second;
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
  ++epoch_;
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

DirIndex* DosDrive::Find(const std::string& dir) {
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

DirIndex* DosDrive::Index(const std::string& dir, int* error, bool drain) {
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
  if ((*error = DosDirError(fs_.List(dir, &names))) != kDosOk) {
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

bool DosDrive::DosNameUsed(const DirIndex& index, std::string_view name, uint32_t hash) {
  return ForEachKeyed(
      index, name, [&](uint32_t i) { return HasDosName(index, i, name); }, hash);
}

bool DosDrive::KeyUsed(const DirIndex& index, std::string_view key, uint32_t hash) {
  return ForEachKeyed(
      index, key, [](uint32_t) { return true; }, hash);
}

bool DosDrive::AliasFree(const std::string& alias) const {
  if (alias_owner_.count(alias) != 0) return false;
  const uint32_t hash = HashUpper(alias);
  for (const auto& [dir, index] : indexes_) {
    if (KeyUsed(*index, alias, hash)) return false;
  }
  return true;
}

std::string DosDrive::AliasFor(DirIndex& index, std::string_view host_name) {
  std::string key = FileKey(index.dir, host_name);
  if (auto it = alias_of_.find(key); it != alias_of_.end()) {
    // Kept unless the directory now holds an entry of that name.
    if (!KeyUsed(index, it->second, HashUpper(it->second))) return it->second;
    alias_owner_.erase(it->second);
    alias_of_.erase(it);
  }
  return NewAlias(key, host_name);
}

std::string DosDrive::NewAlias(const std::string& key, std::string_view host_name) {
  // A name that is an alias already is numbered anew from its stem.
  std::string base(host_name);
  if (HasAliasForm(host_name)) {
    size_t dot = host_name.find('.');
    base = host_name.substr(0, host_name.rfind('~', dot));
    if (dot != std::string_view::npos) base += host_name.substr(dot);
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

bool DosDrive::KeyUsedOutside(std::string_view key, const DirIndex& index) const {
  const uint32_t hash = HashUpper(key);
  for (const auto& [dir, other] : indexes_) {
    if (other.get() != &index && KeyUsed(*other, key, hash)) return true;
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
  uint32_t i = index ? Lookup(*index, name, HashUpper(name)) : kNoEntry;
  // A host name of an alias's form may be an alias given on the host: it is checked as
  // one, so that another node's file of that name never makes it a duplicate.
  if (i == kNoEntry || !HasDosName(*index, i, name) ||
      (!index->Aliased(i) && !HasAliasForm(name))) {
    return current;
  }
  std::string host(index->Host(i));
  Refresh();
  // The refresh may have read the directory again.
  index = Index(dir, &error, false);
  i = index ? FindExact(*index, host) : kNoEntry;
  if (i == kNoEntry) return current;  // gone: the move reports it
  std::string dos = DosName(*index, i);
  if (!KeyUsedOutside(dos, *index)) return dos;
  std::string key = FileKey(dir, host);
  alias_owner_.erase(dos);
  alias_of_.erase(key);
  std::string alias = NewAlias(key, host);
  AliasEntry(*index, i, alias);
  return alias;
}

std::vector<std::string> DosDrive::AliasedFiles(const std::string& dir) {
  int error;
  DirIndex* index = Index(dir, &error);
  std::vector<std::string> names;
  if (index == nullptr) return names;
  for (const auto& [alias, shown] : index->aliases) {
    for (uint32_t i : shown) {
      std::string_view host = index->Host(i);
      bool hidden = !host.empty() && host[0] == '.';
      if (index->Live(i) && !hidden && (*index)[i].type == FsType::kFile &&
          index->alias_of.at(i) == alias) {
        names.push_back(alias);
      }
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

void DosDrive::Build(DirIndex& index, FsListing listing) {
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
  for (uint32_t i : need_alias) AliasEntry(index, i, AliasFor(index, index.Host(i)));
}

// The legal names first, so an alias never takes a name that a host entry has; of names
// equal in upper case the first in byte order (the upper-case spelling) keeps it.
void DosDrive::NameGroup(DirIndex& index, uint32_t first, std::vector<uint32_t>& need_alias) {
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

void DosDrive::Add(DirIndex& index, std::string_view host_name, FsType type, uint32_t hash) {
  bool legal = IsDosName(host_name) && !DosNameUsed(index, host_name, hash);
  uint32_t i = AddEntry(index, host_name, type, hash);
  if (i != kNoEntry && !legal) AliasEntry(index, i, AliasFor(index, host_name));
}

uint32_t DosDrive::Lookup(const DirIndex& index, std::string_view name, uint32_t hash,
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

void DosDrive::ReadAgain(const std::string& dir) {
  if (DirIndex* index = Find(dir)) index->stale = true;
}

void DosDrive::StopWatching() {
  watching_ = false;
  fs_.UnwatchAll();
  for (auto& [watch, index] : watched_) {
    index->watch = -1;
    index->stale = true;  // changes after the last report are not in it
  }
  watched_.clear();
  changes_.clear();
}

bool DosDrive::Watched(const std::string& dir) const {
  auto it = indexes_.find(dir);
  return it != indexes_.end() && Watched(*it->second);
}

bool DosDrive::Confirm(const std::string& dir, std::string_view host_name) {
  FsStat stat;
  if (fs_.Stat(JoinHostPath(dir, host_name), &stat) == kDosOk) return true;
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

void DosDrive::NoteAdded(const std::string& dir, std::string_view host_name, FsType type,
                         uint32_t hash) {
  if (DirIndex* index = Find(dir)) NoteAdded(*index, host_name, type, hash);
}

void DosDrive::NoteAdded(DirIndex& index, std::string_view host_name, FsType type, uint32_t hash) {
  Add(index, host_name, type, hash);
  Restamp(index);
}

// Marked, not erased: searches hold no positions, and the keys skip removed entries.
void DosDrive::NoteRemoved(DirIndex& index, uint32_t entry) {
  index.listing.names[entry].flags |= kEntryRemoved;
  Restamp(index);
}

void DosDrive::NoteRemoved(const std::string& dir, std::string_view host_name) {
  DirIndex* index = Find(dir);
  if (index == nullptr) return;
  uint32_t i = FindExact(*index, host_name);
  if (i != kNoEntry) index->listing.names[i].flags |= kEntryRemoved;
  Restamp(*index);
}
