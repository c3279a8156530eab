// The DOS drive's directory indexes: one per host directory looked at (upper-case name ->
// host entry, 8.3 aliases), so that a name is looked up without reading a directory of
// 100,000 files again; kept current by the host's change reports where the directory is
// watched, by its change stamp, or by reading it again where other machines share it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos/alias_giver.h"
#include "platform/dos/dos_index.h"
#include "platform/fs/file_system.h"

class DosIndexes {
 public:
  // aliases names the entries that need an alias; it is only kept here, not used, until
  // a directory is first read.
  DosIndexes(FileSystem& fs, AliasGiver& aliases) : fs_(fs), aliases_(aliases) {}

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
  // The same for a lookup of name (hash: HashUpper(name)): an index current until
  // StopWatching ended its watch is taken as it is when it holds an entry of exactly that
  // host name which the host still has, of the same kind. The exact spelling is the one
  // Lookup prefers to every other, so what another process changed since does not alter
  // the answer; any other lookup reads the directory again.
  DirIndex* IndexFor(const std::string& dir, std::string_view name, uint32_t hash, int* error,
                     bool drain = true);
  // The directory's index made of the entries of part alone, as if it held no others,
  // so that a directory too large to hold is worked through a part at a time: named as
  // any index's entries, with the aliases given before kept, and kept current as any
  // other. Read again, it keeps those of its entries still there; a whole listing
  // replaces it only when it is dropped (the directory gone, or an entry found gone).
  DirIndex* IndexPart(const std::string& dir, FsListing part, int* error);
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
  // Watched indexes take in the change reports; the others are read again where their
  // change stamps changed.
  void Refresh();
  // Whether a live entry of the index has the key as its upper-case host name or its DOS
  // name; of any index; of any index but the one given.
  static bool KeyUsed(const DirIndex& index, std::string_view key, uint32_t hash);
  bool KeyUsedAnywhere(std::string_view key) const;
  bool KeyUsedOutside(std::string_view key, const DirIndex& index) const;
  // The directory's index is read again at its next use, also within a step.
  void ReadAgain(const std::string& dir);
  // True when the directory's index follows the host's change reports.
  bool Watched(const std::string& dir) const;
  static bool Watched(const DirIndex& index) { return index.watch >= 0 && !index.stale; }
  // Ends every watch, and makes none from then on: each index is read again at its next
  // use (but for a lookup that IndexFor answers) and checked against its change stamp
  // after. A process whose change reports
  // still have watches waits at its exit while the kernel frees them (8-20 ms): this is
  // that wait, taken where nobody waits for the exit.
  void StopWatching();
  // A DosStep: the change reports are read as the outermost step begins and not again
  // until it ends.
  void BeginStep();
  void EndStep() { --steps_; }

 private:
  // The index of the directory, as it stands; null when there is none.
  DirIndex* Find(const std::string& dir);
  void Drain();
  void Drop(const std::string& dir);
  void Build(DirIndex& index, FsListing listing);
  // The directory's index read anew (of part's entries when given, or of its own when
  // it holds a part), watched where it can be; null when it cannot be read.
  DirIndex* Read(const std::string& dir, const FsStat& stat, int* error, FsListing* part);
  void Add(DirIndex& index, std::string_view host_name, FsType type, uint32_t hash);
  // Names the group of entries equal in upper case to entry first that have no DOS name
  // yet; those that need an alias are added to need_alias.
  void NameGroup(DirIndex& index, uint32_t first, std::vector<uint32_t>& need_alias);
  void Restamp(DirIndex& index);
  static bool DosNameUsed(const DirIndex& index, std::string_view name, uint32_t hash);

  FileSystem& fs_;
  AliasGiver& aliases_;
  std::unordered_map<std::string, std::unique_ptr<DirIndex>> indexes_;
  std::unordered_map<int, DirIndex*> watched_;  // watch -> its directory's index
  std::vector<FsChange> changes_;               // Drain's, kept for the next
  std::vector<uint32_t> group_;                 // NameGroup's scratch
  std::vector<uint32_t> shared_;                // Build's scratch
  int steps_ = 0;                               // DosSteps begun and not ended
  bool watching_ = true;                        // false after StopWatching
  uint64_t step_ = 0;                           // outermost steps begun, numbering them
  uint64_t epoch_ = 0;
  struct Recent {
    DirIndex* index = nullptr;  // valid while the epoch is the drive's
    uint64_t epoch = 0;
  };
  Recent recent_[2];  // Find's last two, each found once by its path
  size_t next_recent_ = 0;
};
