#include "upload/collection_totals.h"

#include <vector>

#include "upload/collection_descriptions.h"

CollectionTotals CountCollection(FileSystem& fs, const std::string& dir, bool recursive,
                                 const std::function<bool(const std::string& dir)>& enter) {
  CollectionTotals totals;
  std::vector<std::string> directories{dir};
  for (size_t next = 0; next < directories.size(); ++next) {
    const std::string at = directories[next];  // a copy: the callback adds to directories
    // Each entry as it is read: a collection's directory may be far too large to hold.
    static_cast<void>(fs.ListEach(at, [&](std::string_view name, FsType type) {
      if (name.empty() || name.front() == '.') return;
      const std::string path = at + std::string(name);
      if (type == FsType::kDirectory) {
        if (recursive && (!enter || enter(path + "/"))) directories.push_back(path + "/");
        return;
      }
      FsStat stat;
      if (type != FsType::kFile || IsDirectoryList(name) || fs.LinkStat(path, &stat) != 0) return;
      ++totals.files;
      totals.bytes += stat.size;
    }));
  }
  return totals;
}
