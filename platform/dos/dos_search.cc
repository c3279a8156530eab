// DosSearch: find first / find next over a directory's index. FindFirst takes its own
// list of the matching entries, so a scan is not disturbed by lookups, renames or
// deletes made while it runs; each entry is looked at (stat) only when it is returned,
// and not at all in a search of the listing (FindFirstListed).
#include "platform/dos/dos_search.h"

#include <algorithm>
#include <vector>

#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_name.h"

namespace {

constexpr uint8_t kFilteredAttributes = kAttrHidden | kAttrSystem | kAttrDirectory;

// The attributes that the host entry's kind and name give, before its stat. A link is
// judged by what it names once looked at; in a listing taken as it is, it is a system
// entry, as fifos and devices are.
uint8_t KindAttributes(std::string_view host_name, FsType type, bool listed) {
  uint8_t attributes = 0;
  if (!host_name.empty() && host_name[0] == '.') attributes |= kAttrHidden;
  if (type == FsType::kDirectory) attributes |= kAttrDirectory;
  bool plain =
      type == FsType::kFile || type == FsType::kDirectory || (type == FsType::kLink && !listed);
  if (!plain) attributes |= kAttrSystem;
  return attributes;
}

// The first eight characters of a name in upper case as one number that orders as
// CompareUpper does, so most comparisons of a sort need not look at the names.
uint64_t SortKey(std::string_view name) {
  uint64_t key = 0;
  for (size_t i = 0; i < 8; ++i) {
    key <<= 8;
    if (i < name.size()) key |= static_cast<unsigned char>(UpperAsciiChar(name[i]));
  }
  return key;
}

// The entry's alias; empty where its DOS name is its host name in upper case.
std::string_view OwnDosName(const DirIndex& index, uint32_t i) {
  return index.Aliased(i) ? std::string_view(index.alias_of.at(i)) : std::string_view();
}

bool MaskAdmits(uint8_t attributes, uint8_t mask) {
  return (attributes & kFilteredAttributes & ~mask) == 0;
}

}  // namespace

struct DosSearch::State {
  // The matching entries as the search began, packed: a large directory's search holds a
  // few bytes a name beside its index, not a string or two for each. A name flagged
  // kOwnDosName has its DOS name next in dos_names (an alias, or "." and ".." whose host
  // name is empty); any other's is its host name in upper case.
  static constexpr uint8_t kOwnDosName = 0x01;
  FsListing candidates;
  FsListing dos_names;
  // dos: the entry's own DOS name; empty where it is its host name in upper case.
  void Add(std::string_view host, FsType type, std::string_view dos) {
    if (!candidates.Add(host, type)) return;  // no host has such a name
    if (dos.empty()) return;
    candidates.names.back().flags = kOwnDosName;
    static_cast<void>(dos_names.Add(dos, type));
  }
  std::string dir;
  uint8_t mask = 0;
  bool listed = false;  // FindFirstListed: entries are not looked at
  size_t next = 0;
  size_t next_dos = 0;  // in dos_names
  std::string path;     // of the candidate looked at, kept for the next
  std::string dos;      // the candidate's DOS name, kept for the next
};

bool ComesBefore(std::string_view a, std::string_view b) {
  const int order = CompareUpper(a, b);
  return order != 0 ? order < 0 : a < b;
}

DosSearch::DosSearch(Dos& dos) : dos_(dos) {}

DosSearch::~DosSearch() = default;

int DosSearch::FindFirst(std::string_view pattern, uint8_t attribute_mask, DosDirEntry* found) {
  return Begin(pattern, attribute_mask, false, found);
}

int DosSearch::FindFirstListed(std::string_view pattern, uint8_t attribute_mask,
                               DosDirEntry* found) {
  return Begin(pattern, attribute_mask, true, found);
}

int DosSearch::Begin(std::string_view pattern, uint8_t attribute_mask, bool listed,
                     DosDirEntry* found) {
  state_ = std::make_unique<State>();
  State& state = *state_;
  state.mask = attribute_mask;
  state.listed = listed;
  DosDrive& drive = dos_.drive();
  DosPath path = SplitDosPath(pattern, drive.paths.current_dir);
  if (int error = drive.paths.ResolveDir(path.dirs, &state.dir)) {
    return DosNotFound(error) ? kDosPathNotFound : error;
  }
  if (path.last.empty()) return kDosNoMoreFiles;
  int error;
  DirIndex* index = drive.indexes.Index(state.dir, &error);
  if (index == nullptr) {
    if (error == kDosPathNotFound) return error;
    // A directory whose listing could not be read for a fault is no empty one.
    return error == kDosAccessDenied || error == kDosFileNotFound ? kDosNoMoreFiles : error;
  }
  if (!HasWildcards(path.last)) {
    uint32_t i = drive.indexes.Lookup(*index, path.last, HashUpper(path.last));
    if (i != kNoEntry &&
        MaskAdmits(KindAttributes(index->Host(i), (*index)[i].type, listed), state.mask)) {
      state.Add(index->Host(i), (*index)[i].type, OwnDosName(*index, i));
    }
    return FindNext(found);
  }
  DosPattern dos_pattern = MakeDosPattern(path.last);
  // A directory other than the root shows "." and ".." to searches for directories.
  if ((state.mask & kAttrDirectory) != 0 && state.dir != "/" && !listed) {
    for (const char* dots : {".", ".."}) {
      if (MatchesDosPattern(dos_pattern, dots)) state.Add("", FsType::kDirectory, dots);
    }
  }
  struct Match {
    uint64_t key;  // SortKey of the host name
    uint32_t entry;
  };
  std::vector<Match> matching;
  size_t text_size = 0;  // of the matching host names
  std::string upper;     // an entry's DOS name where it is its host name in upper case
  for (uint32_t i = 0; i < index->size(); ++i) {
    const std::string_view host = index->Host(i);
    if (!index->Live(i) || !MaskAdmits(KindAttributes(host, (*index)[i].type, listed), state.mask))
      continue;
    std::string_view dos;
    if (index->Aliased(i)) {
      dos = index->alias_of.at(i);
    } else {
      upper.assign(host);
      for (char& c : upper) c = UpperAsciiChar(c);
      dos = upper;
    }
    if (MatchesDosPattern(dos_pattern, dos)) {
      matching.push_back({SortKey(host), i});
      text_size += host.size();
    }
  }
  // In name order (upper case first), so a scan does not depend on the host's order.
  std::sort(matching.begin(), matching.end(), [&](const Match& a, const Match& b) {
    if (a.key != b.key) return a.key < b.key;
    return ComesBefore(index->Host(a.entry), index->Host(b.entry));
  });
  // Taken whole at once: grown by doubling, the old copy would stand beside the new.
  state.candidates.names.reserve(state.candidates.names.size() + matching.size());
  state.candidates.text.reserve(state.candidates.text.size() + text_size);
  for (const Match& match : matching) {
    const uint32_t i = match.entry;
    state.Add(index->Host(i), (*index)[i].type, OwnDosName(*index, i));
  }
  return FindNext(found);
}

int DosSearch::FindNext(DosDirEntry* found) {
  if (!state_) return kDosNoMoreFiles;
  State& state = *state_;
  while (state.next < state.candidates.names.size()) {
    const size_t at = state.next++;
    const std::string_view host = state.candidates.NameAt(at);
    const FsType listed_type = state.candidates.names[at].type;
    if ((state.candidates.names[at].flags & State::kOwnDosName) != 0) {
      state.dos.assign(state.dos_names.NameAt(state.next_dos++));
    } else {
      state.dos.assign(host);
      for (char& c : state.dos) c = UpperAsciiChar(c);
    }
    if (host.empty()) {
      *found = {state.dos, kAttrDirectory, 0, FsType::kDirectory, {}};
      return kDosOk;
    }
    state.path.assign(state.dir);
    if (state.path.empty() || state.path.back() != '/') state.path += '/';
    state.path += host;
    if (state.listed) {
      uint8_t attributes = KindAttributes(host, listed_type, true);
      if (listed_type == FsType::kFile) attributes |= kAttrArchive;
      *found = {state.dos, attributes, 0, listed_type, state.path};
      return kDosOk;
    }
    FsStat stat;
    if (dos_.fs().Stat(state.path, &stat) != kDosOk) {
      continue;  // gone since the search began
    }
    uint8_t attributes = KindAttributes(host, stat.type, false);
    if (!MaskAdmits(attributes, state.mask)) continue;
    if (stat.type == FsType::kFile) attributes |= kAttrArchive;
    if (!stat.owner_writable) attributes |= kAttrReadOnly;
    found->name = state.dos;
    found->attributes = attributes;
    found->size = DosSize(stat.size);
    found->type = stat.type;
    found->host_path.assign(state.path);
    return kDosOk;
  }
  return kDosNoMoreFiles;
}
