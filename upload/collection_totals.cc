#include "upload/collection_totals.h"

#include <vector>

#include "upload/collection_descriptions.h"

CollectionTotals CountCollection(FileSystem& fs, const std::string& dir, bool recursive,
                                 const std::function<bool(const std::string& dir)>& enter) {
  CollectionTotals totals;
  std::vector<std::string> directories{dir};
  for (size_t next = 0; next < directories.size(); ++next) {
    FsListing listing;
    if (fs.List(directories[next], &listing) != 0) continue;
    for (size_t n = 0; n < listing.names.size(); ++n) {
      const std::string name(listing.NameAt(n));
      if (name.empty() || name.front() == '.') continue;
      const std::string path = directories[next] + name;
      if (listing.names[n].type == FsType::kDirectory) {
        if (recursive && (!enter || enter(path + "/"))) directories.push_back(path + "/");
        continue;
      }
      FsStat stat;
      if (listing.names[n].type != FsType::kFile || IsDirectoryList(name) ||
          fs.LinkStat(path, &stat) != 0) {
        continue;
      }
      ++totals.files;
      totals.bytes += stat.size;
    }
  }
  return totals;
}
