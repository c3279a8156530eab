// A search of a directory's listing a part at a time, for a directory too large to hold
// whole (a collection of 100,000 files): the entries a DosSearch of the listing gives, in
// its order and under the same DOS names, while the directory's index holds only the
// part under way. Each part is read from the host afresh: the next entries in order after
// the last part's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_search.h"

class DosBatchSearch {
 public:
  // part_size: the entries a part holds, at least one.
  DosBatchSearch(Dos& dos, size_t part_size);
  // As DosSearch::FindFirstListed and FindNext. An entry is given at most once, however
  // the directory changes meanwhile; one added there during the search is given only if
  // it comes after the part under way.
  [[nodiscard]] int FindFirstListed(std::string_view pattern, uint8_t attribute_mask,
                                    DosDirEntry* found);
  [[nodiscard]] int FindNext(DosDirEntry* found);

  struct Held {  // an entry of a part as listed
    std::string name;
    FsType type = FsType::kFile;
  };

 private:
  // The first entry of the next part that has one.
  int NextPart(DosDirEntry* found);
  // Adds to held, sorted, the names after its last that are equal to it in upper case.
  [[nodiscard]] int AddGroup(std::vector<Held>& held);
  // Whether the entry lies in the part under way.
  bool InPart(const DosDirEntry& found) const;

  Dos& dos_;
  size_t part_size_;
  std::string pattern_;
  uint8_t mask_ = 0;
  std::string dir_;  // the host directory
  bool started_ = false;
  bool more_ = false;  // parts after this one may hold entries
  std::string after_;  // the last host name of the part before; none before the first
  bool after_set_ = false;
  std::string last_;  // the last host name of the part under way
  DosSearch search_;
};
