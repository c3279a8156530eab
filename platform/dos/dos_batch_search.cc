#include "platform/dos/dos_batch_search.h"

#include <algorithm>
#include <vector>

#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_paths.h"

namespace {

using Held = DosBatchSearch::Held;

bool HeldBefore(const Held& a, const Held& b) { return ComesBefore(a.name, b.name); }

// A listing's error as a search gives it: a directory that cannot be read for a fault
// is no empty one.
int SearchError(int error) {
  if (error == kDosPathNotFound) return error;
  return error == kDosAccessDenied || error == kDosFileNotFound ? kDosNoMoreFiles : error;
}

}  // namespace

DosBatchSearch::DosBatchSearch(Dos& dos, size_t part_size)
    : dos_(dos), part_size_(std::max<size_t>(part_size, 1)), search_(dos) {}

int DosBatchSearch::FindFirstListed(std::string_view pattern, uint8_t attribute_mask,
                                    DosDirEntry* found) {
  pattern_.assign(pattern);
  mask_ = attribute_mask;
  started_ = true;
  more_ = true;
  after_set_ = false;
  DosDrive& drive = dos_.drive();
  DosPath path = SplitDosPath(pattern, drive.paths.current_dir);
  if (int error = drive.paths.ResolveDir(path.dirs, &dir_)) {
    more_ = false;
    return DosNotFound(error) ? kDosPathNotFound : error;
  }
  return NextPart(found);
}

int DosBatchSearch::NextPart(DosDirEntry* found) {
  while (more_) {
    // The part_size entries that come first after the last part's, kept as a heap whose
    // front is the last of them.
    std::vector<Held> held;
    held.reserve(part_size_);
    const int listed = dos_.fs().ListEach(dir_, [&](std::string_view name, FsType type) {
      if (after_set_ && !ComesBefore(after_, name)) return;
      if (held.size() < part_size_) {
        held.push_back({std::string(name), type});
        std::push_heap(held.begin(), held.end(), HeldBefore);
      } else if (ComesBefore(name, held.front().name)) {
        std::pop_heap(held.begin(), held.end(), HeldBefore);
        held.back().name.assign(name);
        held.back().type = type;
        std::push_heap(held.begin(), held.end(), HeldBefore);
      }
    });
    if (listed != 0) {
      more_ = false;
      return SearchError(DosDirError(listed));
    }
    more_ = held.size() == part_size_;
    if (held.empty()) break;
    std::sort_heap(held.begin(), held.end(), HeldBefore);
    if (more_) {
      // Names equal in upper case are named together (one keeps it, the others take
      // aliases): a part never ends inside such a group. Those of the last name's group
      // go to the next part, where they come first; a group larger than a part is
      // taken whole into this one.
      size_t end = held.size();
      while (end > 0 && CompareUpper(held[end - 1].name, held.back().name) == 0) --end;
      if (end > 0) {
        held.resize(end);
      } else if (int error = AddGroup(held)) {
        more_ = false;
        return SearchError(DosDirError(error));
      }
    }
    last_ = held.back().name;
    FsListing part;
    for (const Held& entry : held) part.Add(entry.name, entry.type);
    held = {};
    int error;
    if (dos_.drive().indexes.IndexPart(dir_, std::move(part), &error) == nullptr) {
      more_ = false;
      return SearchError(error);
    }
    int first = search_.FindFirstListed(pattern_, mask_, found);
    while (first == kDosOk && !InPart(*found)) first = search_.FindNext(found);
    // Where a part holds no entry the search admits, the next part may.
    if (first != kDosNoMoreFiles && first != kDosFileNotFound) return first;
    after_ = last_;
    after_set_ = true;
  }
  return kDosNoMoreFiles;
}

int DosBatchSearch::AddGroup(std::vector<Held>& held) {
  const std::string group = held.back().name;
  const int listed = dos_.fs().ListEach(dir_, [&](std::string_view name, FsType type) {
    if (CompareUpper(name, group) == 0 && ComesBefore(group, name)) {
      held.push_back({std::string(name), type});
    }
  });
  std::sort(held.begin(), held.end(), HeldBefore);
  return listed;
}

bool DosBatchSearch::InPart(const DosDirEntry& found) const {
  const std::string_view host =
      std::string_view(found.host_path).substr(found.host_path.rfind('/') + 1);
  return (!after_set_ || ComesBefore(after_, host)) && !ComesBefore(last_, host);
}

int DosBatchSearch::FindNext(DosDirEntry* found) {
  if (!started_) return kDosNoMoreFiles;
  for (;;) {
    int error = search_.FindNext(found);
    if (error == kDosOk && !InPart(*found)) continue;
    if (error != kDosNoMoreFiles && error != kDosFileNotFound) return error;
    after_ = last_;
    after_set_ = true;
    return NextPart(found);
  }
}
