// What gives an entry of a directory's index an alias: the directory indexes ask it for
// each entry whose host name is no DOS name of its own, or whose DOS name another entry
// has.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos/dos_index.h"

class AliasGiver {
 public:
  virtual ~AliasGiver() = default;
  // The alias that the entry of that host name in the index is shown under.
  virtual std::string AliasFor(DirIndex& index, std::string_view host_name) = 0;
};
