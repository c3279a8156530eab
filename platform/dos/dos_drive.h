// The mapping state of the DOS drive: the path of a DOS name on the host, and one index
// per host directory (upper-case name -> host entry, 8.3 aliases), so that a name is
// looked up without reading a directory of 100,000 files again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos/dos_index.h"
#include "platform/fs/file_system.h"

// A DOS path split into its directories and its last component. "\" and "/" separate;
// a drive prefix ("C:") is dropped, as the host has one drive; a relative path starts at
// the host current directory; "." and ".." are applied to the directories as written.
struct DosPath {
  std::vector<std::string> dirs;  // from the root
  std::string last;               // empty when the path ends in a separator
};
DosPath SplitDosPath(std::string_view dos_path, const std::string& current_dir);

std::string JoinHostPath(const std::string& dir, std::string_view name);

// DOS sizes are 32 bits; a larger host file shows the largest size DOS can hold.
inline uint32_t DosSize(uint64_t bytes) {
  return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

class DosDrive {
 public:
  explicit DosDrive(FileSystem& fs) : fs_(fs) {}

  std::string current_dir = "/";  // host path

  // The host directory that the DOS directories name, each resolved case-insensitively
  // (exact spelling first); 3 when one does not exist (or may not be looked into), the
  // file system's own error when it could not tell (a read fault, 161).
  int ResolveDir(const std::vector<std::string>& dirs, std::string* host_dir);
  // The host directory of a DOS path's directories and its last component, as
  // SplitDosPath and ResolveDir give them. Each directory as written is resolved once,
  // as every file of a run is named under the same few; *host_dir stays valid until
  // ForgetDirs.
  int ResolvePath(std::string_view dos_path, const std::string** host_dir, std::string* last);
  // The directory's index, read again if the directory changed; null with *error set
  // when it cannot be read. The host's change reports are taken in first unless the
  // caller has just done so for the same operation (drain false). Until StopWatching,
  // each indexed directory is watched: the entries that any process adds or removes are
  // applied as they are reported, so nodes filing into one area at once do not make each
  // other read it again. A local directory that cannot be watched (no watches left) is
  // checked against its change stamp (times and size: one stat) before each use and read again when
  // another process changed it. One on a file system not known to be local (shared over
  // the network, where other machines' changes are never reported and a stamp may be one
  // the kernel cached) is taken as it is within a step unless ReadAgain asked for a new
  // read, and checked against its stamp outside steps. Our own renames and deletes update an index
  // directly.
  DirIndex* Index(const std::string& dir, int* error, bool drain = true);
  // The entry a DOS name names: the exact host spelling first, then the DOS name (an
  // alias or the upper-case form of a legal name), then any spelling of the host name;
  // kNoEntry when none. hash: HashUpper(name).
  uint32_t Lookup(const DirIndex& index, std::string_view name, uint32_t hash,
                  bool directories_only = false);
  // True when the entry exists on the host. An entry that has gone makes the index be
  // read again.
  bool Confirm(const std::string& dir, std::string_view host_name);
  // Our own changes to a directory, so its index stays current without a new read.
  // hash: HashUpper(host_name).
  void NoteAdded(const std::string& dir, std::string_view host_name, FsType type, uint32_t hash);
  void NoteRemoved(const std::string& dir, std::string_view host_name);
  // The same for an index in hand and an entry of it, taken since the drive's epoch
  // last changed.
  void NoteAdded(DirIndex& index, std::string_view host_name, FsType type, uint32_t hash);
  void NoteRemoved(DirIndex& index, uint32_t entry);
  // Changes whenever an index is read again or dropped: an index and its entry numbers
  // taken at one epoch stay valid while it lasts.
  uint64_t epoch() const { return epoch_; }
  // The DOS name that the entry shown as name in the directory has now: an alias that an
  // entry of another indexed directory has taken since it was given (another node's file
  // moved into the area) is replaced by a new one, after every index is brought up to
  // date. In its own directory an alias keeps its name against newcomers. Any other name
  // comes back as it is.
  std::string CurrentName(const std::string& dir, std::string_view name);
  // The DOS names of the directory's regular files shown under an alias, sorted; hidden
  // ones (a host name beginning with a dot) left out.
  std::vector<std::string> AliasedFiles(const std::string& dir);
  // The directory's index is read again at its next use, also within a step.
  void ReadAgain(const std::string& dir);
  // True when the directory's index follows the host's change reports.
  bool Watched(const std::string& dir) const;
  static bool Watched(const DirIndex& index) { return index.watch >= 0 && !index.stale; }
  // Ends every watch, and makes none from then on: each index is read again at its next
  // use and checked against its change stamp after. A process whose change reports
  // still have watches waits at its exit while the kernel frees them (8-16 ms): this is
  // that wait, taken where nobody waits for the exit.
  void StopWatching();
  // A DosStep: the change reports are read as the outermost step begins and not again
  // until it ends.
  void BeginStep();
  void EndStep() { --steps_; }
  // After a directory was moved: the resolved directories are forgotten.
  void ForgetDirs() {
    dirs_.clear();
    written_dirs_.clear();
    for (RecentDir& recent : recent_dirs_) recent = {};
  }

 private:
  // The index of the directory, as it stands; null when there is none.
  DirIndex* Find(const std::string& dir);
  void Drain();
  void Drop(const std::string& dir);
  void Build(DirIndex& index, FsListing listing);
  void Add(DirIndex& index, std::string_view host_name, FsType type, uint32_t hash);
  // Names the group of entries equal in upper case to entry first that have no DOS name
  // yet; those that need an alias are added to need_alias.
  void NameGroup(DirIndex& index, uint32_t first, std::vector<uint32_t>& need_alias);
  void Restamp(DirIndex& index);
  static bool DosNameUsed(const DirIndex& index, std::string_view name, uint32_t hash);
  static bool KeyUsed(const DirIndex& index, std::string_view key, uint32_t hash);
  bool AliasFree(const std::string& alias) const;
  // True when an index other than the one given has the key.
  bool KeyUsedOutside(std::string_view key, const DirIndex& index) const;
  void Refresh();
  std::string AliasFor(DirIndex& index, std::string_view host_name);
  // The first alias free everywhere, given to the file (key: "dir\0host") for the run.
  std::string NewAlias(const std::string& key, std::string_view host_name);

  FileSystem& fs_;
  std::unordered_map<std::string, std::unique_ptr<DirIndex>> indexes_;
  std::unordered_map<int, DirIndex*> watched_;  // watch -> its directory's index
  std::vector<FsChange> changes_;               // Drain's, kept for the next
  // Every alias ever given stays with its file ("dir\0host") for the run.
  std::unordered_map<std::string, std::string> alias_owner_;
  std::unordered_map<std::string, std::string> alias_of_;
  std::unordered_map<std::string, std::string> dirs_;  // DOS directory -> host directory
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  // A DOS directory as written, separator at its end (a relative one after the current
  // directory and a NUL) -> host directory.
  std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> written_dirs_;
  struct RecentDir {
    const std::string* written = nullptr;  // a key of written_dirs_ and its directory
    const std::string* host = nullptr;
  };
  RecentDir recent_dirs_[2];  // ResolvePath's last two
  size_t next_recent_dir_ = 0;
  std::string relative_key_;      // ResolvePath's, kept for the next
  std::vector<uint32_t> group_;   // NameGroup's scratch
  std::vector<uint32_t> shared_;  // Build's scratch
  int steps_ = 0;                 // DosSteps begun and not ended
  bool watching_ = true;          // false after StopWatching
  uint64_t step_ = 0;             // outermost steps begun, numbering them
  uint64_t epoch_ = 0;
  struct Recent {
    DirIndex* index = nullptr;  // valid while the epoch is the drive's
    uint64_t epoch = 0;
  };
  Recent recent_[2];  // Find's last two, each found once by its path
  size_t next_recent_ = 0;
};
