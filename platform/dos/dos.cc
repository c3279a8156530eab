// The DOS drive: path mapping, current directory, and the whole-file operations.
#include "platform/dos/dos.h"

#include <optional>

#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_name.h"
#include "platform/dos/dos_search.h"

namespace {

// Where a DOS path leads: its host directory and, when it names an existing entry, that
// entry (a copy, as a later index read may move entries).
struct Located {
  int error = kDosOk;
  const std::string* host_dir = nullptr;  // the drive's, valid until it forgets its dirs
  std::string last;
  uint32_t hash = 0;          // HashUpper(last)
  bool listed = false;        // the directory's index could be read
  DirIndex* index = nullptr;  // its index and the entry in it, while the epoch lasts
  uint64_t epoch = 0;
  uint32_t entry = kNoEntry;
  std::string host;  // the entry's host name
  FsType type = FsType::kFile;
  bool aliased = false;
  std::string alias;  // when aliased

  bool found() const { return entry != kNoEntry; }
  const std::string& dir() const { return *host_dir; }
  std::string HostPath() const {
    const std::string& dir = *host_dir;
    if (last.empty()) return dir;
    if (found()) return JoinHostPath(dir, host);
    return JoinHostPath(dir, listed ? UpperAscii(last) : last);
  }
  // The index and entry as found, unless the drive has read or dropped an index since.
  DirIndex* Current(const DosDrive& drive) const {
    return epoch == drive.indexes.epoch() ? index : nullptr;
  }
};

Located Locate(DosDrive& drive, std::string_view dos_path, bool drain = true) {
  Located located;
  located.error = drive.paths.ResolvePath(dos_path, &located.host_dir, &located.last);
  if (located.error != kDosOk || located.last.empty()) return located;
  located.hash = HashUpper(located.last);
  int error;
  DirIndex* index =
      drive.indexes.IndexFor(located.dir(), located.last, located.hash, &error, drain);
  // A directory that could not be read for a fault is not taken for an unlisted one.
  if (index == nullptr && !DosNotFound(error) && error != kDosAccessDenied) {
    located.error = error;
    return located;
  }
  if (index != nullptr) {
    located.listed = true;
    located.index = index;
    located.epoch = drive.indexes.epoch();
    located.entry = drive.indexes.Lookup(*index, located.last, located.hash);
    if (located.found()) {
      located.host.assign(index->Host(located.entry));
      located.type = (*index)[located.entry].type;
      located.aliased = index->Aliased(located.entry);
      if (located.aliased) located.alias = index->alias_of.at(located.entry);
    }
  }
  return located;
}

// Our own removal of the entry found, applied to its directory's index.
void NoteRemoved(DosDrive& drive, const Located& located) {
  if (DirIndex* index = located.Current(drive)) {
    drive.indexes.NoteRemoved(*index, located.entry);
  } else {
    drive.indexes.NoteRemoved(located.dir(), located.host);
  }
}

// Our own new entry in the directory that located names, of the same name in upper case.
void NoteAdded(DosDrive& drive, const Located& located, std::string_view name, FsType type) {
  if (DirIndex* index = located.Current(drive)) {
    drive.indexes.NoteAdded(*index, name, type, located.hash);
  } else {
    drive.indexes.NoteAdded(located.dir(), name, type, located.hash);
  }
}

// The host directory of a DOS path that names a directory, with or without a separator
// at its end.
int ResolveWholeDir(DosDrive& drive, std::string_view dos_dir, std::string* host_dir) {
  DosPath path = SplitDosPath(dos_dir, drive.paths.current_dir);
  if (!path.last.empty()) path.dirs.push_back(path.last);
  return drive.paths.ResolveDir(path.dirs, host_dir);
}

// 3 for a path that leads nowhere (DosNotFound, access denied); a fault as it is.
int PathError(int error) {
  return error == kDosOk || DosNotFound(error) || error == kDosAccessDenied ? kDosPathNotFound
                                                                            : error;
}

}  // namespace

Dos::Dos(FileSystem& fs) : fs_(fs), drive_(std::make_unique<DosDrive>(fs)) {
  current_dir_error_ = DosReadError(fs_.CurrentDir(&drive_->paths.current_dir));
  if (current_dir_error_ != kDosOk) drive_->paths.current_dir.assign(1, '/');
}

Dos::~Dos() = default;

Dos::Mapped Dos::Map(std::string_view dos_path) {
  Located located = Locate(*drive_, dos_path);
  if (located.error != kDosOk) return {std::string(), PathError(located.error)};
  return {located.HostPath(), kDosOk};
}

int Dos::ChangeDir(std::string_view dos_path) {
  std::string host_dir;
  if (int error = ResolveWholeDir(*drive_, dos_path, &host_dir)) return PathError(error);
  if (int error = fs_.ChangeDir(host_dir)) return PathError(DosReadError(error));
  drive_->paths.current_dir = host_dir;
  current_dir_error_ = kDosOk;
  return kDosOk;
}

std::string Dos::CurrentDir() { return drive_->paths.current_dir; }

int Dos::IndexDirectory(std::string_view dos_dir) {
  std::string host_dir;
  if (int error = ResolveWholeDir(*drive_, dos_dir, &host_dir)) return PathError(error);
  int error;
  drive_->indexes.Index(host_dir, &error);
  return error;
}

void Dos::MakeRoomFor(std::string_view dos_dir, std::string_view from_dos_dir) {
  std::string host_dir, from_host_dir;
  if (ResolveWholeDir(*drive_, dos_dir, &host_dir) != kDosOk ||
      ResolveWholeDir(*drive_, from_dos_dir, &from_host_dir) != kDosOk) {
    return;  // the first use tells
  }
  int error;
  const DirIndex* from = drive_->indexes.Index(from_host_dir, &error);
  if (from == nullptr) return;
  const size_t entries = from->size();
  const size_t text = from->listing.text.size();
  if (DirIndex* index = drive_->indexes.Index(host_dir, &error)) {
    ReserveEntries(*index, entries, text);
  }
}

std::string Dos::CurrentName(std::string_view dos_dir, std::string_view name) {
  if (name.find('~') == std::string_view::npos) return std::string(name);  // every alias has one
  std::string host_dir;
  if (ResolveWholeDir(*drive_, dos_dir, &host_dir) != kDosOk) return std::string(name);
  return drive_->aliases.CurrentName(host_dir, name);
}

bool Dos::FollowsChanges(std::string_view dos_dir) {
  std::string host_dir;
  if (ResolveWholeDir(*drive_, dos_dir, &host_dir) != kDosOk) return false;
  return drive_->indexes.Watched(host_dir);
}

void Dos::StopFollowingChanges() { drive_->indexes.StopWatching(); }

void Dos::ReadAgain(std::string_view dos_dir) {
  std::string host_dir;
  if (ResolveWholeDir(*drive_, dos_dir, &host_dir) == kDosOk) drive_->indexes.ReadAgain(host_dir);
}

std::vector<std::string> Dos::AliasedFiles(std::string_view dos_dir) {
  std::string host_dir;
  if (ResolveWholeDir(*drive_, dos_dir, &host_dir) != kDosOk) return {};
  return drive_->aliases.AliasedFiles(host_dir);
}

bool DosFileExists(Dos& dos, std::string_view dos_path) {
  DosDrive& drive = dos.drive();
  if (HasWildcards(dos_path)) {
    DosSearch search(dos);
    DosDirEntry found;
    return search.FindFirst(dos_path, 0x3F, &found) == kDosOk;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    Located located = Locate(drive, dos_path);
    if (located.error != kDosOk || located.last.empty()) return false;
    if (!located.listed) {
      FsStat stat;
      return dos.fs().Stat(located.HostPath(), &stat) == kDosOk;
    }
    if (!located.found()) return false;
    // An entry from the index is confirmed, so a file that has gone since the directory
    // was read is never taken for a duplicate; a failed confirmation reads it again.
    if (drive.indexes.Confirm(located.dir(), located.host)) return true;
  }
  return false;
}

int DosDelete(Dos& dos, std::string_view dos_path) {
  Located located = Locate(dos.drive(), dos_path);
  if (located.error != kDosOk) return PathError(located.error);
  if (located.last.empty()) return kDosFileNotFound;
  if (located.listed && !located.found()) return kDosFileNotFound;
  if (located.found() && located.type == FsType::kDirectory) return kDosAccessDenied;
  if (int error = dos.fs().Unlink(located.HostPath())) return DosWriteError(error);
  if (located.found()) NoteRemoved(dos.drive(), located);
  return kDosOk;
}

int DosRename(Dos& dos, std::string_view from, std::string_view to) {
  DosDrive& drive = dos.drive();
  Located source = Locate(drive, from);
  if (source.error != kDosOk) return PathError(source.error);
  if (source.last.empty() || HasWildcards(source.last)) return kDosFileNotFound;
  if (source.listed && !source.found()) return kDosFileNotFound;
  Located target = Locate(drive, to, false);
  if (target.error != kDosOk) return PathError(target.error);
  if (target.last.empty() || HasWildcards(target.last)) return kDosFileNotFound;
  if (target.found()) return kDosAccessDenied;
  // A file moved under its own DOS name keeps its host spelling (foo.zip stays foo.zip);
  // otherwise it takes the DOS name, so a file shown under an alias is given the alias.
  std::string new_name = target.listed ? UpperAscii(target.last) : target.last;
  if (source.found() && !source.aliased && CompareUpper(target.last, source.host) == 0) {
    new_name = source.host;
  }
  // The host refuses only a target of the very same spelling. A watched directory's index
  // knows every other spelling; in one that is not watched the upper-case spelling, the
  // one DOS programs write, is looked for too.
  const DirIndex* target_index = target.Current(drive);
  const bool watched = target_index != nullptr ? DosIndexes::Watched(*target_index)
                                               : drive.indexes.Watched(target.dir());
  FsStat stat;
  if (!watched && new_name != UpperAscii(new_name) &&
      dos.fs().Stat(JoinHostPath(target.dir(), UpperAscii(new_name)), &stat) == kDosOk) {
    return kDosAccessDenied;
  }
  if (int error = dos.fs().Rename(source.HostPath(), JoinHostPath(target.dir(), new_name))) {
    return DosWriteError(error);
  }
  FsType type = source.found() ? source.type : FsType::kFile;
  if (source.found()) NoteRemoved(drive, source);
  NoteAdded(drive, target, new_name, type);  // the target's name in upper case: its hash
  if (type == FsType::kDirectory) drive.paths.ForgetDirs();
  return kDosOk;
}

int DosLookAt(Dos& dos, std::string_view dos_path, FsStat* stat) {
  Dos::Mapped mapped = dos.Map(dos_path);
  if (mapped.error != kDosOk) return mapped.error;
  return DosReadError(dos.fs().LinkStat(mapped.host_path, stat));
}

namespace {

// Whether another entry of the directory, of an alias's form, is the same file as the
// entry found: a name given by a link whose unlink of the old name did not follow (a run
// ended between the two, on a file system that cannot rename without replacing).
bool LinkedUnderAnAlias(Dos& dos, const Located& located) {
  FileSystem& fs = dos.fs();
  FsStat stat;
  if (fs.LinkStat(located.HostPath(), &stat) != kDosOk || stat.type != FsType::kFile ||
      stat.links < 2) {
    return false;
  }
  const DirIndex* index = located.Current(dos.drive());
  if (index == nullptr) return false;
  for (uint32_t i = 0; i < index->size(); ++i) {
    if (i == located.entry || !index->Live(i) || (*index)[i].type != FsType::kFile) continue;
    const std::string_view host = index->Host(i);
    if (!HasAliasForm(host)) continue;
    FsStat other;
    if (fs.LinkStat(JoinHostPath(located.dir(), host), &other) == kDosOk &&
        other.device == stat.device && other.inode == stat.inode) {
      return true;
    }
  }
  return false;
}

}  // namespace

int DosNameOnHost(Dos& dos, std::string_view dos_path) {
  DosDrive& drive = dos.drive();
  Located located = Locate(drive, dos_path);
  if (located.error != kDosOk) return PathError(located.error);
  if (located.last.empty() || HasWildcards(located.last)) return kDosFileNotFound;
  if (!located.found()) return located.listed ? kDosFileNotFound : kDosOk;
  // Under its own name.
  if (!located.aliased || CompareUpper(located.host, located.alias) == 0) return kDosOk;
  const std::string dir = located.dir();
  const std::string& alias = located.alias;
  // The naming was made but for the unlink of the old name: it is finished, and the file
  // is found under its alias's name.
  if (LinkedUnderAnAlias(dos, located)) {
    if (int error = dos.fs().Unlink(located.HostPath())) return DosWriteError(error);
    NoteRemoved(drive, located);
    return kDosFileNotFound;
  }
  if (int error = dos.fs().Rename(JoinHostPath(dir, located.host), JoinHostPath(dir, alias))) {
    return DosWriteError(error);
  }
  NoteRemoved(drive, located);
  drive.indexes.NoteAdded(dir, alias, located.type, HashUpper(alias));
  return kDosOk;
}

int DosOpen(Dos& dos, std::string_view dos_path, FsOpen mode, int* handle) {
  Dos::Mapped mapped = dos.Map(dos_path);
  if (mapped.error != kDosOk) return mapped.error;
  return DosReadError(dos.fs().Open(mapped.host_path, mode, handle));
}

int DosFileSize(Dos& dos, std::string_view dos_path, uint32_t* size) {
  int handle;
  if (int error = DosOpen(dos, dos_path, FsOpen::kRead, &handle)) return error;
  uint64_t bytes = 0;
  int error = DosReadError(dos.fs().Size(handle, &bytes));
  const int close_error = DosWriteError(dos.fs().Close(handle));
  if (error == kDosOk) error = close_error;
  *size = DosSize(bytes);
  return error;
}
