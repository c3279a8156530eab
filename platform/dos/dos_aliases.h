// The alias book of the DOS drive: every alias given in the run stays with its file
// (its directory and host name), and names no entry of any directory looked at.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos/alias_giver.h"
#include "platform/dos/dos_index.h"
#include "platform/dos/dos_indexes.h"

class DosAliases : public AliasGiver {
 public:
  explicit DosAliases(DosIndexes& indexes) : indexes_(indexes) {}

  // The alias the file was given before, unless the directory now holds an entry of that
  // name; else a new one.
  std::string AliasFor(DirIndex& index, std::string_view host_name) override;
  // The DOS name that the entry shown as name in the directory has now: an alias that an
  // entry of another indexed directory has taken since it was given (another node's file
  // moved into the area) is replaced by a new one, after every index is brought up to
  // date. In its own directory an alias keeps its name against newcomers. Any other name
  // comes back as it is.
  std::string CurrentName(const std::string& dir, std::string_view name);
  // The DOS names of the directory's regular files shown under an alias, sorted; hidden
  // ones (a host name beginning with a dot) left out.
  std::vector<std::string> AliasedFiles(const std::string& dir);

 private:
  bool AliasFree(const std::string& alias) const;
  // The first alias free everywhere, given to the file (key: "dir\0host") for the run.
  std::string NewAlias(const std::string& key, std::string_view host_name);

  DosIndexes& indexes_;
  // Every alias ever given stays with its file ("dir\0host") for the run.
  std::unordered_map<std::string, std::string> alias_owner_;
  std::unordered_map<std::string, std::string> alias_of_;
};
