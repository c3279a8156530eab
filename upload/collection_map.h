// tamberlo-file's map of a collection's subdirectories to the board's areas: which area
// each subdirectory is filed into. A text file, a line each:
//
//     SUBDIR  AREA_DIR  [DATABASE]
//
// SUBDIR a directory below the source, as a relative path ("CD1" or "CD1/GAMES"),
// letters in any case; AREA_DIR the area's directory, relative to the AREA/ given or
// absolute; DATABASE its file-list database (default: the one given). Fields are
// separated by blanks or tabs; a line that is blank, or whose first field begins with
// ";" or "#", is a comment, as is what follows such a field on a line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct MapEntry {
  std::string subdir;    // relative to the source, "/" between its parts, none at its end
  std::string area_dir;  // ends in "/"
  std::string database;  // a file name
  int line = 0;          // in the map file, from 1
};

struct CollectionMap {
  std::vector<MapEntry> entries;  // in the file's order
};

struct MapReading {
  CollectionMap map;
  // Empty, or "FILE line N: why" of the first bad line: then the map is not used.
  std::string error;
};

// file_name names the map in the error; area_root (ending in "/") is what a relative
// AREA_DIR is taken from, database the DATABASE of a line without one.
MapReading ReadCollectionMap(std::string_view text, std::string_view file_name,
                             const std::string& area_root, const std::string& database);

// The entry a directory below the source (relative, as subdir is) is filed by: the one of
// the directory itself or else of the nearest directory above it that the map names;
// null when none does.
const MapEntry* EntryOf(const CollectionMap& map, std::string_view relative_dir);
