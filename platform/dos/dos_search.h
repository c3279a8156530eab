#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"

constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrVolume = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;

struct DosDirEntry {
  std::string name;  // 8.3, upper case: the host name or its alias
  uint8_t attributes = 0;
  uint32_t size = 0;
  // The host entry's kind: of what a link names when the entry was looked at, of the
  // entry itself in a search of the listing.
  FsType type = FsType::kFile;
  std::string host_path;  // the host entry the search found; empty for "." and ".."
};

// Whether host name a comes before b in a search's order: in upper case first, then
// byte for byte.
bool ComesBefore(std::string_view a, std::string_view b);

// One directory search (find first / find next) with its own state, so a FileExists
// during a scan does not disturb the scan.
class DosSearch {
 public:
  explicit DosSearch(Dos& dos);
  ~DosSearch();
  // kDosOk with *found filled; kDosNoMoreFiles when nothing (more) matches,
  // kDosPathNotFound when the directory does not exist. Normal files are always found;
  // hidden (a host name starting with "."), system (fifos, devices) and directory
  // entries only when their bit is in the mask. "." and ".." are shown in directories
  // other than the root when the mask has the directory bit.
  [[nodiscard]] int FindFirst(std::string_view pattern, uint8_t attribute_mask, DosDirEntry* found);
  // The same over the directory's listing as the drive holds it, no entry looked at on
  // the host: no sizes, the attributes and type from each entry's own kind, a symbolic
  // link (of any target) a system entry; no "." and "..". For a caller that looks at
  // each entry itself when it comes to it.
  [[nodiscard]] int FindFirstListed(std::string_view pattern, uint8_t attribute_mask,
                                    DosDirEntry* found);
  [[nodiscard]] int FindNext(DosDirEntry* found);

 private:
  [[nodiscard]] int Begin(std::string_view pattern, uint8_t attribute_mask, bool listed,
                          DosDirEntry* found);
  struct State;
  Dos& dos_;
  std::unique_ptr<State> state_;
};
