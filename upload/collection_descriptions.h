// Where tamberlo-file takes a file's description from: the source directory's FILES.BBS
// and DESCRIPT.ION and the archive's description member, the first that has one in the
// order the sysop gives, else a default ("?", asked of nobody).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/str.h"
#include "platform/fs/file_system.h"

enum class DescriptionSource { kFilesBbs, kDescriptIon, kArchive };

inline constexpr std::string_view kDefaultDescriptionOrder = "files.bbs,descript.ion,file_id.diz";

// "files.bbs,descript.ion,file_id.diz", in any order and case, each at most once, any
// of them left out; nothing when a name is unknown or given twice.
[[nodiscard]] std::optional<std::vector<DescriptionSource>> ReadDescriptionOrder(
    std::string_view text);

// A directory's lists, by file name in capitals.
struct DirectoryLists {
  std::map<std::string, std::string> files_bbs;
  std::map<std::string, std::string> descript_ion;
};

// The lists of the directory (ending in "/"), their names in any case; a list that is
// missing or cannot be read is empty. Only those the order names are read.
DirectoryLists ReadDirectoryLists(FileSystem& fs, const std::string& dir,
                                  const std::vector<DescriptionSource>& order);

// Whether a directory entry is one of its lists, not to be filed.
bool IsDirectoryList(std::string_view host_name);

// The first description the lists give among the sources before the archive in the order
// (after_archive false) or after it, looked up by host name and by DOS name; empty: none.
Str<78> ListedDescription(const DirectoryLists& lists, const std::vector<DescriptionSource>& order,
                          std::string_view host_name, std::string_view dos_name,
                          bool after_archive);
