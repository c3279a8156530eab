// The files of the board's areas as the content index sees them: each record of an area's
// FILES.DAT whose file stands in the area's directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class FileSystem;

// An area: its directory (no trailing '/') and its file-list database.
struct IndexArea {
  std::string directory;
  std::string database;
};

struct AreaFile {
  std::string area;       // IndexArea::directory
  std::string dos_name;   // as the record has it
  std::string host_path;  // the file in the directory, found whatever its case
  uint64_t size = 0;
  std::string uploader;
  std::string upload_date;
};

struct AreaFiles {
  std::vector<AreaFile> files;  // by area, then in the database's order
  // Records whose file is not in the area, and areas that could not be read: one line each.
  std::vector<std::string> missing;
  std::vector<std::string> unreadable;
  std::vector<std::string> areas_unread;  // keys of the areas whose listing or database failed
};

// The area's directory as the index keys it: without trailing slashes ("/" stays).
std::string AreaKey(std::string directory);
AreaFiles ListAreaFiles(FileSystem& fs, const std::vector<IndexArea>& areas);
