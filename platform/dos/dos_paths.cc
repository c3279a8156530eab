// DosPaths: DOS paths split, and their directories resolved to host ones once each.
#include "platform/dos/dos_paths.h"

#include <algorithm>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_indexes.h"

namespace {

// Turns a DOS path into a host directory and a last name, with two caches in front of the
// directory indexes. ResolvePath looks up the directory part as written; on a miss SplitDosPath
// reduces the path to plain components and ResolveDir walks them down from the host root. Only
// successes are stored, so a path that failed is tried again at its next use.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// ".." at the root has nothing to pop and stays at the root.
void Apply(std::vector<std::string>& dirs, std::string_view part) {
  if (part.empty() || part == ".") return;
  if (part == "..") {
    if (!dirs.empty()) dirs.pop_back();
    return;
  }
  dirs.emplace_back(part);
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
  // Running i up to size() itself closes the last part, so even an empty path yields one empty
  // part and parts.back() is valid. "\A\..\B\X" gives "", "A", "..", "B", "X": dirs ends as {B},
  // last as "X".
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

int DosPaths::ResolveDir(const std::vector<std::string>& dirs, std::string* host_dir) {
  std::string key;
  std::string host = "/";
  for (const std::string& part : dirs) {
    // The key grows with the parts as written ("/A", then "/A/B"), so each prefix is cached by
    // itself and another spelling gets its own entry.
    key += '/';
    key += part;
    if (auto it = dirs_.find(key); it != dirs_.end()) {
      host = it->second;
      continue;
    }
    // An exact hit costs one stat and spares reading the parent directory for its index.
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
      DirIndex* index = indexes_.Index(host, &error);
      if (index == nullptr && !DosNotFound(error) && error != kDosAccessDenied) return error;
      // Directories only: a file spelled exactly like part does not hide a directory that matches
      // it by DOS name or in another case.
      uint32_t entry = index ? indexes_.Lookup(*index, part, HashUpper(part), true) : kNoEntry;
      if (entry == kNoEntry) return kDosPathNotFound;
      host = JoinHostPath(host, index->Host(entry));
    }
    dirs_[key] = host;
  }
  *host_dir = host;
  return kDosOk;
}

int DosPaths::ResolvePath(std::string_view dos_path, const std::string** host_dir,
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
    // The NUL keeps the two strings apart: "A" with "BC\" and "AB" with "C\" would otherwise share
    // a key.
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
  // These point into written_dirs_, as does the caller's *host_dir, so code that erases entries
  // there must clear them too.
  recent_dirs_[next_recent_dir_] = {&it->first, &it->second};
  *host_dir = &it->second;
  return kDosOk;
}
