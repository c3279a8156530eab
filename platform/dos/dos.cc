// The DOS drive: path mapping, current directory, and the whole-file operations.
#include "platform/dos/dos.h"

#include <optional>

#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_name.h"

namespace {

// Where a DOS path leads: its host directory and, when it names an existing entry, that
// entry (a copy, as a later index read may move entries).
struct Located {
  int error = kDosOk;
  const std::string* host_dir = nullptr;  // the drive's, valid until it forgets its dirs
  std::string last;
  bool listed = false;  // the directory's index could be read
  std::optional<DosEntry> entry;

  const std::string& dir() const { return *host_dir; }
  std::string HostPath() const {
    const std::string& dir = *host_dir;
    if (last.empty()) return dir;
    if (entry) return JoinHostPath(dir, entry->host);
    return JoinHostPath(dir, listed ? UpperAscii(last) : last);
  }
};

Located Locate(DosDrive& drive, std::string_view dos_path, bool drain = true) {
  Located located;
  located.error = drive.ResolvePath(dos_path, &located.host_dir, &located.last);
  if (located.error != kDosOk || located.last.empty()) return located;
  int error;
  if (DirIndex* index = drive.Index(located.dir(), &error, drain)) {
    located.listed = true;
    if (const DosEntry* entry = drive.Lookup(*index, located.last)) located.entry = *entry;
  }
  return located;
}

// The host directory of a DOS path that names a directory, with or without a separator
// at its end.
int ResolveWholeDir(DosDrive& drive, std::string_view dos_dir, std::string* host_dir) {
  DosPath path = SplitDosPath(dos_dir, drive.current_dir);
  if (!path.last.empty()) path.dirs.push_back(path.last);
  return drive.ResolveDir(path.dirs, host_dir);
}

}  // namespace

Dos::Dos(FileSystem& fs) : fs_(fs), drive_(std::make_unique<DosDrive>(fs)) {
  if (fs_.CurrentDir(&drive_->current_dir) != kDosOk) drive_->current_dir.assign(1, '/');
}

Dos::~Dos() = default;

Dos::Mapped Dos::Map(std::string_view dos_path) {
  Located located = Locate(*drive_, dos_path);
  if (located.error != kDosOk) return {std::string(), kDosPathNotFound};
  return {located.HostPath(), kDosOk};
}

int Dos::ChangeDir(std::string_view dos_path) {
  std::string host_dir;
  if (ResolveWholeDir(*drive_, dos_path, &host_dir) != kDosOk) return kDosPathNotFound;
  if (fs_.ChangeDir(host_dir) != kDosOk) return kDosPathNotFound;
  drive_->current_dir = host_dir;
  return kDosOk;
}

std::string Dos::CurrentDir() { return drive_->current_dir; }

int Dos::IndexDirectory(std::string_view dos_dir) {
  std::string host_dir;
  if (ResolveWholeDir(*drive_, dos_dir, &host_dir) != kDosOk) return kDosPathNotFound;
  int error;
  drive_->Index(host_dir, &error);
  return error;
}

std::string Dos::CurrentName(std::string_view dos_dir, std::string_view name) {
  if (name.find('~') == std::string_view::npos) return std::string(name);  // every alias has one
  std::string host_dir;
  if (ResolveWholeDir(*drive_, dos_dir, &host_dir) != kDosOk) return std::string(name);
  return drive_->CurrentName(host_dir, name);
}

std::vector<std::string> Dos::AliasedFiles(std::string_view dos_dir) {
  std::string host_dir;
  if (ResolveWholeDir(*drive_, dos_dir, &host_dir) != kDosOk) return {};
  return drive_->AliasedFiles(host_dir);
}

DosStep::DosStep(Dos& dos) : dos_(dos) { dos_.drive().BeginStep(); }

DosStep::~DosStep() { dos_.drive().EndStep(); }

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
    if (!located.entry) return false;
    // An entry from the index is confirmed, so a file that has gone since the directory
    // was read is never taken for a duplicate; a failed confirmation reads it again.
    if (drive.Confirm(located.dir(), *located.entry)) return true;
  }
  return false;
}

int DosDelete(Dos& dos, std::string_view dos_path) {
  Located located = Locate(dos.drive(), dos_path);
  if (located.error != kDosOk) return kDosPathNotFound;
  if (located.last.empty()) return kDosFileNotFound;
  if (located.listed && !located.entry) return kDosFileNotFound;
  if (located.entry && located.entry->type == FsType::kDirectory) return kDosAccessDenied;
  if (int error = dos.fs().Unlink(located.HostPath())) return error;
  if (located.entry) dos.drive().NoteRemoved(located.dir(), located.entry->host);
  return kDosOk;
}

int DosRename(Dos& dos, std::string_view from, std::string_view to) {
  DosDrive& drive = dos.drive();
  Located source = Locate(drive, from);
  if (source.error != kDosOk) return kDosPathNotFound;
  if (source.last.empty() || HasWildcards(source.last)) return kDosFileNotFound;
  if (source.listed && !source.entry) return kDosFileNotFound;
  Located target = Locate(drive, to, false);
  if (target.error != kDosOk) return kDosPathNotFound;
  if (target.last.empty() || HasWildcards(target.last)) return kDosFileNotFound;
  if (target.entry) return kDosAccessDenied;
  // A file moved under its own DOS name keeps its host spelling (foo.zip stays foo.zip);
  // otherwise it takes the DOS name, so a file shown under an alias is given the alias.
  const std::string target_upper = UpperAscii(target.last);
  std::string new_name = target.listed ? target_upper : target.last;
  if (source.entry && target_upper == source.entry->dos &&
      source.entry->dos == UpperAscii(source.entry->host)) {
    new_name = source.entry->host;
  }
  // The host refuses only a target of the very same spelling. A watched directory's index
  // knows every other spelling; in one that is not watched the upper-case spelling, the
  // one DOS programs write, is looked for too.
  FsStat stat;
  if (!drive.Watched(target.dir()) && new_name != UpperAscii(new_name) &&
      dos.fs().Stat(JoinHostPath(target.dir(), UpperAscii(new_name)), &stat) == kDosOk) {
    return kDosAccessDenied;
  }
  if (int error = dos.fs().Rename(source.HostPath(), JoinHostPath(target.dir(), new_name))) {
    return error;
  }
  FsType type = source.entry ? source.entry->type : FsType::kFile;
  if (source.entry) drive.NoteRemoved(source.dir(), source.entry->host);
  drive.NoteAdded(target.dir(), new_name, type);
  if (type == FsType::kDirectory) drive.ForgetDirs();
  return kDosOk;
}

int DosLookAt(Dos& dos, std::string_view dos_path, FsStat* stat) {
  Dos::Mapped mapped = dos.Map(dos_path);
  if (mapped.error != kDosOk) return mapped.error;
  return dos.fs().LinkStat(mapped.host_path, stat);
}

int DosNameOnHost(Dos& dos, std::string_view dos_path) {
  DosDrive& drive = dos.drive();
  Located located = Locate(drive, dos_path);
  if (located.error != kDosOk) return kDosPathNotFound;
  if (located.last.empty() || HasWildcards(located.last)) return kDosFileNotFound;
  if (!located.entry) return located.listed ? kDosFileNotFound : kDosOk;
  const DosEntry& entry = *located.entry;
  if (CompareUpper(entry.host, entry.dos) == 0) return kDosOk;  // its own name
  const std::string dir = located.dir();
  if (int error = dos.fs().Rename(JoinHostPath(dir, entry.host), JoinHostPath(dir, entry.dos))) {
    return error;
  }
  drive.NoteRemoved(dir, entry.host);
  drive.NoteAdded(dir, entry.dos, entry.type);
  return kDosOk;
}

int DosOpen(Dos& dos, std::string_view dos_path, FsOpen mode, int* handle) {
  Dos::Mapped mapped = dos.Map(dos_path);
  if (mapped.error != kDosOk) return mapped.error;
  return dos.fs().Open(mapped.host_path, mode, handle);
}

int DosFileSize(Dos& dos, std::string_view dos_path, uint32_t* size) {
  int handle;
  if (int error = DosOpen(dos, dos_path, FsOpen::kRead, &handle)) return error;
  uint64_t bytes = 0;
  int error = dos.fs().Size(handle, &bytes);
  int close_error = dos.fs().Close(handle);
  if (error == kDosOk) error = close_error;
  *size = DosSize(bytes);
  return error;
}
