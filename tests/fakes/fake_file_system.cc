// FakeFileSystem: an in-memory tree with the host's semantics as far as the DOS layer
// relies on them (its errno values among them), recording every call.
#include "tests/fakes/fake_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Expects a normalised absolute path. A slash at 0 is special, as cutting there would leave
// nothing: "/a" gives "/", "/a/b" gives "/a".
std::string ParentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Lexically normalised absolute path: no ".", "..", empty components or trailing "/".
std::string Normalise(const std::string& path) {
  // The components form a stack, so ".." drops the last one and does nothing at the root:
  // "/a/./b/../c/" gives "/a/c", "/../x" gives "/x".
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result;
  for (const std::string& part : parts) result += "/" + part;
  // Each component brings its own leading slash, so only the root comes out empty here.
  return result.empty() ? "/" : result;
}

}  // namespace

// The root is made directly, since AddDir returns at "/" without making it. Everything made later
// relies on it as the topmost parent.
FakeFileSystem::FakeFileSystem() { Make("/", FsType::kDirectory); }

// The form of every key in nodes_. Relative paths start at cwd_, an empty one means cwd_ itself,
// and a path already in this form comes back unchanged.
std::string FakeFileSystem::Absolute(const std::string& path) const {
  return Normalise(!path.empty() && path[0] == '/' ? path : cwd_ + "/" + path);
}

// The hook runs after the entry is made but before the operation looks at the tree, so the
// operation sees what the hook changed. Nodes must therefore be looked up after Record, not
// before.
void FakeFileSystem::Record(std::string_view operation, const std::string& path) {
  calls.push_back(std::string(operation) + " " + path);
  if (on_call) on_call(operation);
}

// The entry is erased as it is used, so one setting fails one call. Callers record first, so the
// failed call still counts in calls.
int FakeFileSystem::Injected(std::string_view operation) {
  auto it = fail_next.find(operation);
  if (it == fail_next.end()) return 0;
  int error = it->second;
  fail_next.erase(it);
  return error;
}

int FakeFileSystem::Held(int handle) const { return handles_.count(handle) == 1 ? 0 : EBADF; }

// The pointer stays good while other nodes come and go, as map elements do not move; it ends when
// this node is erased.
FakeFileSystem::Node* FakeFileSystem::Find(const std::string& path) {
  auto it = nodes_.find(Absolute(path));
  return it == nodes_.end() ? nullptr : &it->second;
}

const FakeFileSystem::Node* FakeFileSystem::Find(const std::string& path) const {
  auto it = nodes_.find(Absolute(path));
  return it == nodes_.end() ? nullptr : &it->second;
}

// The root has neither parent nor name, hence EACCES. A parent that exists but is no directory
// gives ENOTDIR too, and that includes a symbolic link, as links within a path are not followed.
int FakeFileSystem::Parent(const std::string& path, Node** parent, std::string* name) {
  std::string absolute = Absolute(path);
  if (absolute == "/") return EACCES;
  *parent = Find(ParentOf(absolute));
  *name = BaseOf(absolute);
  if (*parent == nullptr || (*parent)->type != FsType::kDirectory) return ENOTDIR;
  return 0;
}

// The parent is checked first, so a path in a missing directory gives ENOTDIR and only a missing
// last name gives ENOENT. A link is returned as itself.
int FakeFileSystem::Existing(const std::string& path, Node** parent, Node** node) {
  std::string name;
  if (int error = Parent(path, parent, &name)) return error;
  *node = Find(path);
  return *node == nullptr ? ENOENT : 0;
}

// The clock steps on with each stamp, so two changes get different times unless stamps_frozen
// holds the directory's time still.
void FakeFileSystem::Touch(Node& dir) {
  if (!stamps_frozen) dir.mtime_ns = clock_ns_ += 1000;
}

// One report for the negative watch -1 replaces the whole queue; Changes hands such a report on
// whatever watches exist.
void FakeFileSystem::LoseChanges() { changes_ = {{-1, FsChange::kLost, {}, FsType::kFile}}; }

// A node already at the path is reset to defaults and gets a new inode, as if the file had been
// replaced. The parent must exist, as at() throws otherwise.
FakeFileSystem::Node& FakeFileSystem::Make(const std::string& path, FsType type) {
  std::string absolute = Absolute(path);
  Node& node = nodes_[absolute];
  node = Node();
  node.type = type;
  node.inode = next_inode_++;
  node.mtime_ns = clock_ns_ += 1000;
  if (absolute != "/") {
    Node& parent = nodes_.at(ParentOf(absolute));
    node.device = parent.device;
    parent.children.insert(BaseOf(absolute));
    Touch(parent);
    // Links, fifos and devices are reported as plain files; only directories keep their type.
    Changed(absolute, FsChange::kAdded, type == FsType::kDirectory ? type : FsType::kFile);
  }
  return node;
}

// Climbs until it meets the root or an existing node, then makes the missing directories from the
// top down, so Make finds each parent: for "/a/b/c" first "/a", then "/a/b".
void FakeFileSystem::AddDir(const std::string& path) {
  std::string absolute = Absolute(path);
  if (absolute == "/" || Find(absolute) != nullptr) return;
  AddDir(ParentOf(absolute));
  Make(absolute, FsType::kDirectory);
}

void FakeFileSystem::AddFile(const std::string& path, std::string_view data) {
  std::string absolute = Absolute(path);
  AddDir(ParentOf(absolute));
  Make(absolute, FsType::kFile).data = std::string(data);
}

void FakeFileSystem::AddOther(const std::string& path, FsType type) {
  std::string absolute = Absolute(path);
  AddDir(ParentOf(absolute));
  Make(absolute, type);
}

// The target is kept as the node's data, so its length is the size LinkStat gives and counts in
// Used.
void FakeFileSystem::AddLink(const std::string& path, const std::string& target) {
  std::string absolute = Absolute(path);
  AddDir(ParentOf(absolute));
  Make(absolute, FsType::kLink).data = target;
}

// Takes a single step: a link to a link gives the second link, which Open then refuses with
// EACCES.
FakeFileSystem::Node* FakeFileSystem::Follow(Node* node) {
  if (node == nullptr || node->type != FsType::kLink) return node;
  return Find(node->data);
}

void FakeFileSystem::SetWritable(const std::string& path, bool owner_writable) {
  if (Node* node = Find(path)) node->owner_writable = owner_writable;
}

void FakeFileSystem::SetDevice(const std::string& dir, uint64_t device) {
  std::string absolute = Absolute(dir);
  for (auto& [path, node] : nodes_) {
    // The added slash keeps "/srv/upper" out when dir is "/srv/up".
    if (path == absolute || path.starts_with(absolute + "/")) node.device = device;
  }
}

// Goes through the children first, so each entry below queues its own report. Open handles stay:
// they then find no node, so Size gives 0 and ReadAt reads nothing, both without an error.
void FakeFileSystem::Remove(const std::string& path) {
  std::string absolute = Absolute(path);
  Node* node = Find(absolute);
  if (node == nullptr || absolute == "/") return;
  // Loops over a copy, because each inner Remove erases its name from node->children.
  for (const std::string& child : std::set<std::string>(node->children)) {
    Remove(absolute + "/" + child);
  }
  nodes_.erase(absolute);
  Node& parent = nodes_.at(ParentOf(absolute));
  parent.children.erase(BaseOf(absolute));
  Touch(parent);
  Changed(absolute, FsChange::kRemoved, FsType::kFile);
}

bool FakeFileSystem::Exists(const std::string& path) const { return Find(path) != nullptr; }

// A missing file and an empty one both give an empty string; Exists tells them apart.
std::string FakeFileSystem::Contents(const std::string& path) const {
  const Node* node = Find(path);
  return node == nullptr ? std::string() : node->data;
}

std::vector<std::string> FakeFileSystem::Names(const std::string& dir) const {
  const Node* node = Find(dir);
  if (node == nullptr) return {};
  return {node->children.begin(), node->children.end()};
}

int FakeFileSystem::Count(std::string_view operation) const {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& call) {
    // The entry must end or have a space where the operation ends, so "Stat" does not count
    // "StatSize 5" and "List /up" does not count "List /upper".
    return call == operation || (call.size() > operation.size() && call.starts_with(operation) &&
                                 call[operation.size()] == ' ');
  }));
}

uint64_t FakeFileSystem::Used() const {
  uint64_t used = 0;
  for (const auto& [path, node] : nodes_) used += node.data.size();
  return used;
}

int FakeFileSystem::List(const std::string& dir, FsListing* listing) {
  Record("List", Absolute(dir));
  // Cleared before any error can return, so a failed call leaves no old names behind.
  listing->Clear();
  if (int error = Injected("List")) return error;
  const Node* node = Find(dir);
  if (node == nullptr) return ENOTDIR;
  if (node->type != FsType::kDirectory) return ENOTDIR;
  std::string absolute = Absolute(dir);
  // Backwards, as the host gives no order either.
  for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) {
    // Normalise is needed for the root, where the joined path starts with two slashes. The type is
    // the entry's own, so a link is listed as a link.
    listing->Add(*child, nodes_.at(Normalise(absolute + "/" + *child)).type);
  }
  return 0;
}

int FakeFileSystem::Stat(const std::string& path, FsStat* stat) {
  Record("Stat", Absolute(path));
  if (int error = Injected("Stat")) return error;
  return StatOf(path, true, stat);
}

int FakeFileSystem::LinkStat(const std::string& path, FsStat* stat) {
  Record("LinkStat", Absolute(path));
  return StatOf(path, false, stat);
}

int FakeFileSystem::StatOf(const std::string& path, bool follow, FsStat* stat) {
  Node* node = Find(path);
  if (follow) node = Follow(node);
  if (node == nullptr) {
    // Parent is asked only to tell the two errors apart: ENOTDIR when the directory is missing,
    // ENOENT when the name is missing or the link dangles.
    Node* parent;
    std::string name;
    return Parent(path, &parent, &name) == ENOTDIR ? ENOTDIR : ENOENT;
  }
  stat->type = node->type;
  stat->owner_writable = node->owner_writable;
  stat->size = node->data.size();
  if (node->type == FsType::kDirectory) {
    stat->size = 4096;
    if (directory_sizes) {
      // Names "a" and "bc" give 4096 + 9 + 10 = 4115, so adding or removing a name shows in the
      // size even when the time is frozen.
      for (const std::string& child : node->children) stat->size += child.size() + 8;
    }
  }
  stat->device = node->device;
  stat->inode = node->inode;
  stat->mtime_ns = node->mtime_ns;
  stat->ctime_ns = node->mtime_ns;
  return 0;
}

int FakeFileSystem::Open(const std::string& path, FsOpen mode, int* handle) {
  Record("Open", Absolute(path));
  if (int error = Injected("Open")) return error;
  Node* parent;
  Node* node;
  if (int error = Existing(path, &parent, &node)) return error;
  // The handle keeps a path, not a node, and for a link it is the target's path, so later reads
  // and writes reach the target.
  std::string opened = node->type == FsType::kLink ? Absolute(node->data) : Absolute(path);
  node = Follow(node);
  if (node == nullptr) return ENOENT;
  if (node->type != FsType::kFile) return EACCES;
  if (mode != FsOpen::kRead && !node->owner_writable) return EACCES;
  // Checked last, so a missing or read-only file gives its own error even when no handle is left.
  // With max_open 20 the 21st open handle is refused.
  if (static_cast<int>(handles_.size()) >= max_open) return EMFILE;
  *handle = next_handle_++;
  handles_[*handle] = {opened, mode};
  return 0;
}

int FakeFileSystem::Close(int handle) {
  Record("Close", std::to_string(handle));
  const bool held = handles_.erase(handle) == 1;
  // As on the host, the handle goes even when the close reports an error.
  if (int error = Injected("Close")) return error;
  return held ? 0 : EBADF;
}

int FakeFileSystem::Size(int handle, uint64_t* size) {
  Record("Size", std::to_string(handle));
  if (int error = Injected("Size")) return error;
  auto it = handles_.find(handle);
  if (it == handles_.end()) return EBADF;
  Node* node = Find(it->second.path);
  *size = node == nullptr ? 0 : node->data.size();
  return 0;
}

// Answers as Size does, but under its own name, so tests can count it and make it fail separately.
int FakeFileSystem::StatSize(int handle, uint64_t* size) {
  Record("StatSize", std::to_string(handle));
  if (int error = Injected("StatSize")) return error;
  auto it = handles_.find(handle);
  if (it == handles_.end()) return EBADF;
  Node* node = Find(it->second.path);
  *size = node == nullptr ? 0 : node->data.size();
  return 0;
}

// ReadAt does the work and its entry is then renamed, so the call counts as ReadFresh only. A
// fault for it is taken from "ReadAt", the name the hook sees too.
int FakeFileSystem::ReadFresh(int handle, uint64_t offset, void* data, size_t size, size_t* done) {
  int error = ReadAt(handle, offset, data, size, done);
  calls.back() = "ReadFresh " + std::to_string(handle);
  return error;
}

int FakeFileSystem::ReadAt(int handle, uint64_t offset, void* data, size_t size, size_t* done) {
  Record("ReadAt", std::to_string(handle));
  *done = 0;
  if (int error = Injected("ReadAt")) return error;
  auto it = handles_.find(handle);
  if (it == handles_.end()) return EBADF;
  Node* node = Find(it->second.path);
  // At or past the end is success with 0 bytes, and the subtraction below cannot wrap: 8 bytes
  // asked at offset 6 of a 10-byte file give 4.
  if (node == nullptr || offset >= node->data.size()) return 0;
  *done = std::min<uint64_t>(size, node->data.size() - offset);
  std::memcpy(data, node->data.data() + offset, *done);
  return 0;
}

int FakeFileSystem::ReadStart(const std::string& path, void* data, size_t size, size_t* done) {
  Record("ReadStart", Absolute(path));
  *done = 0;
  if (int error = Injected("ReadStart")) return error;
  Node* parent;
  Node* node;
  if (int error = Existing(path, &parent, &node)) return error;
  if (node->type == FsType::kLink) return ELOOP;  // not followed
  if (node->type != FsType::kFile) return EISDIR;
  *done = std::min<uint64_t>(size, node->data.size());
  std::memcpy(data, node->data.data(), *done);
  return 0;
}

// Writes as much as the disk holds and reports ENOSPC if that is not all. With capacity 100, 90
// used and a 30-byte file, 20 bytes at offset 25 would grow it by 15; room is 10, so it ends at 40
// and 15 bytes are written.
int FakeFileSystem::Write(Handle& handle, uint64_t offset, const void* data, size_t size) {
  Node* node = Find(handle.path);
  if (node == nullptr) return EBADF;
  uint64_t end = offset + size;
  uint64_t used = Used();
  uint64_t grows = end > node->data.size() ? end - node->data.size() : 0;
  size_t fits = size;
  // Overwriting within the file needs no room, so it works on a full disk.
  if (grows > 0 && used + grows > capacity) {
    // A test may set capacity below what is already used; the check keeps the subtraction from
    // wrapping.
    uint64_t room = capacity > used ? capacity - used : 0;
    uint64_t fitting_end = node->data.size() + room;
    fits = fitting_end > offset
               ? static_cast<size_t>(std::min<uint64_t>(size, fitting_end - offset))
               : 0;
  }
  // Must come before the copy, which needs the space. A gap between the old end and offset is
  // filled with zeros.
  if (offset + fits > node->data.size()) node->data.resize(offset + fits, '\0');
  std::memcpy(node->data.data() + offset, data, fits);
  node->mtime_ns = clock_ns_ += 1000;
  return fits == size ? 0 : ENOSPC;
}

int FakeFileSystem::WriteAt(int handle, uint64_t offset, const void* data, size_t size) {
  Record("WriteAt", std::to_string(handle));
  if (int error = Injected("WriteAt")) return error;
  auto it = handles_.find(handle);
  if (it == handles_.end()) return EBADF;
  if (it->second.mode != FsOpen::kReadWrite) return EACCES;
  // Logged before the disk-full check, so the entry holds all the bytes asked for even if only
  // some fit. Calls refused above leave no entry.
  written.push_back({it->second.path, offset, std::string(static_cast<const char*>(data), size)});
  return Write(it->second, offset, data, size);
}

int FakeFileSystem::Append(int handle, const void* data, size_t size) {
  Record("Append", std::to_string(handle));
  auto it = handles_.find(handle);
  if (it == handles_.end()) return EBADF;
  if (it->second.mode != FsOpen::kAppend) return EACCES;
  Node* node = Find(it->second.path);
  // The old end is both where the bytes go and the length restored when they do not all fit.
  uint64_t end = node == nullptr ? 0 : node->data.size();
  int error = Write(it->second, end, data, size);
  // As on the host: a part that fitted on a full disk is cut off again.
  if (error == ENOSPC && node != nullptr) node->data.resize(end);
  return error;
}

int FakeFileSystem::Truncate(int handle, uint64_t size) {
  Record("Truncate", std::to_string(handle));
  auto it = handles_.find(handle);
  if (it == handles_.end()) return EBADF;
  if (it->second.mode == FsOpen::kRead) return EACCES;
  // A size past the end extends the file with zero bytes.
  if (Node* node = Find(it->second.path)) node->data.resize(size, '\0');
  return 0;
}

// No lock is kept: an open handle gets its lock at once, and a refusal has to be set in fail_next.
// The other lock calls work alike.
int FakeFileSystem::Lock(int handle) {
  Record("Lock", std::to_string(handle));
  if (int error = Injected("Lock")) return error;
  return Held(handle);
}

int FakeFileSystem::Unlock(int handle) {
  Record("Unlock", std::to_string(handle));
  if (int error = Injected("Unlock")) return error;
  return Held(handle);
}

// Recorded as "LockRange 5 1170+585": the handle, the first byte and the count.
int FakeFileSystem::LockRange(int handle, uint64_t offset, uint64_t size) {
  Record("LockRange",
         std::to_string(handle) + " " + std::to_string(offset) + "+" + std::to_string(size));
  if (int error = Injected("LockRange")) return error;
  return Held(handle);
}

int FakeFileSystem::UnlockRange(int handle, uint64_t offset, uint64_t size) {
  Record("UnlockRange",
         std::to_string(handle) + " " + std::to_string(offset) + "+" + std::to_string(size));
  if (int error = Injected("UnlockRange")) return error;
  return Held(handle);
}

int FakeFileSystem::Flush(int handle) {
  Record("Flush", std::to_string(handle));
  if (int error = Injected("Flush")) return error;
  if (int error = Held(handle)) return error;
  // Marks the place in written up to which the file's writes were flushed. A failed Flush leaves
  // no mark.
  written.push_back({handles_.at(handle).path, 0, {}, true});
  return 0;
}

int FakeFileSystem::Local(int handle, bool* is_local) {
  Record("Local", std::to_string(handle));
  *is_local = local;
  return Held(handle);
}

int FakeFileSystem::Rename(const std::string& from, const std::string& to) {
  Record("Rename", Absolute(from) + " " + Absolute(to));
  Node* from_parent;
  Node* node;
  Node* to_parent;
  std::string to_name;
  if (int error = Existing(from, &from_parent, &node)) return error;
  if (int error = Parent(to, &to_parent, &to_name)) return error;
  // An existing target is never replaced, and renaming a path to itself ends here too.
  if (Find(to) != nullptr) return EEXIST;
  // The target does not exist yet, so its directory's device stands for it.
  if (node->device != to_parent->device) return EXDEV;
  if (!from_parent->owner_writable || !to_parent->owner_writable) return EACCES;
  std::string old_path = Absolute(from);
  std::string new_path = Absolute(to);
  // A directory cannot move into itself. The slash lets "/a" become "/ab".
  if (new_path.starts_with(old_path + "/")) return EINVAL;
  // Move the node and everything below it.
  std::vector<std::pair<std::string, Node>> moved;
  // The whole map is searched because the subtree need not be contiguous: "/a-b" sorts between
  // "/a" and "/a/x". Nodes are taken out first and put back after the loop, so it never meets a
  // moved one again.
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    if (it->first == old_path || it->first.starts_with(old_path + "/")) {
      moved.emplace_back(new_path + it->first.substr(old_path.size()), std::move(it->second));
      it = nodes_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [path, moved_node] : moved) nodes_[path] = std::move(moved_node);
  // Handles find their file by path, so those at or below the old path must be rewritten to stay
  // on the moved file.
  for (auto& [number, open] : handles_) {
    if (open.path == old_path || open.path.starts_with(old_path + "/")) {
      open.path = new_path + open.path.substr(old_path.size());
    }
  }
  Node& old_parent = nodes_.at(ParentOf(old_path));
  old_parent.children.erase(BaseOf(old_path));
  Touch(old_parent);
  Node& new_parent = nodes_.at(ParentOf(new_path));
  new_parent.children.insert(BaseOf(new_path));
  Touch(new_parent);
  FsType type = nodes_.at(new_path).type == FsType::kDirectory ? FsType::kDirectory : FsType::kFile;
  // Reported once the tree is complete, the removal first; it also ends watches on a moved
  // directory.
  Changed(old_path, FsChange::kRemoved, type);
  Changed(new_path, FsChange::kAdded, type);
  return 0;
}

// The directory must be writable, the file need not be. A link is removed itself, its target
// stays.
int FakeFileSystem::Unlink(const std::string& path) {
  Record("Unlink", Absolute(path));
  Node* parent;
  Node* node;
  if (int error = Existing(path, &parent, &node)) return error;
  if (node->type == FsType::kDirectory) return EISDIR;
  if (!parent->owner_writable) return EACCES;
  std::string absolute = Absolute(path);
  nodes_.erase(absolute);
  parent = Find(ParentOf(absolute));
  parent->children.erase(BaseOf(absolute));
  Touch(*parent);
  Changed(absolute, FsChange::kRemoved, FsType::kFile);
  return 0;
}

int FakeFileSystem::ChangeDir(const std::string& dir) {
  Record("ChangeDir", Absolute(dir));
  const Node* node = Find(dir);
  if (node == nullptr || node->type != FsType::kDirectory) return ENOTDIR;
  // Kept absolute, as Absolute puts it before relative paths.
  cwd_ = Absolute(dir);
  return 0;
}

int FakeFileSystem::CurrentDir(std::string* dir) {
  Record("CurrentDir", cwd_);
  *dir = cwd_;
  return 0;
}

void FakeFileSystem::Changed(const std::string& path, FsChange::Kind kind, FsType type) {
  std::string dir = ParentOf(path);
  for (const auto& [watch, watched] : watches_) {
    // Only the directory directly above is told: a change to "/a/b/f" reaches a watch on "/a/b",
    // not one on "/a".
    if (watched == dir) changes_.push_back({watch, kind, BaseOf(path), type});
    // A watched directory that is removed or moved away ends its watch.
    if (kind == FsChange::kRemoved && (watched == path || watched.starts_with(path + "/"))) {
      changes_.push_back({watch, FsChange::kLost, std::string(), FsType::kDirectory});
    }
  }
}

int FakeFileSystem::Watch(const std::string& dir, int* watch) {
  Record("Watch", Absolute(dir));
  // Comes before the look at the directory, so without watches even a missing one gives
  // EOPNOTSUPP.
  if (!can_watch) return EOPNOTSUPP;
  const Node* node = Find(dir);
  if (node == nullptr || node->type != FsType::kDirectory) return ENOTDIR;
  *watch = next_watch_++;
  watches_[*watch] = Absolute(dir);
  return 0;
}

int FakeFileSystem::LocalPath(const std::string& path, bool* local_out) {
  Record("LocalPath", Absolute(path));
  if (Find(path) == nullptr) return ENOTDIR;
  *local_out = local;
  return 0;
}

void FakeFileSystem::Unwatch(int watch) {
  Record("Unwatch", std::to_string(watch));
  // Reports already queued for this watch stay until Changes drops them. Numbers are not reused,
  // so they cannot pass for a later watch's.
  watches_.erase(watch);
}

void FakeFileSystem::UnwatchAll() {
  Record("UnwatchAll", "-");
  watches_.clear();
  changes_.clear();
}

int FakeFileSystem::Changes(std::vector<FsChange>* changes) {
  Record("Changes", "-");
  changes->clear();
  for (FsChange& change : changes_) {
    // Leaves out reports whose watch has ended since; a negative number belongs to no watch and
    // always passes.
    if (change.watch < 0 || watches_.count(change.watch) != 0) {
      changes->push_back(std::move(change));
    }
  }
  changes_.clear();
  return 0;
}
