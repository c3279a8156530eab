/*
 * Parses the map text line by line into entries, then finds the entry that governs a given
 * directory. Both sides bring paths to one form, with forward slashes and none at the end, so the
 * lookup can compare them as plain strings once case is folded. Reading stops at the first bad
 * line and returns no entries.
 */
#include "upload/collection_map.h"

#include <algorithm>

#include "base/ascii.h"

namespace {

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    // A comment mark counts only where a field would begin: "CD1 A ;old" gives two fields, while
    // "CD1;old A" gives "CD1;old" and "A".
    if (at == line.size() || line[at] == ';' || line[at] == '#') break;
    const size_t end = line.find_first_of(" \t", at);
    fields.push_back(line.substr(at, end == std::string_view::npos ? end : end - at));
    at = end == std::string_view::npos ? line.size() : end;
  }
  return fields;
}

// "\" as "/", as a sysop of DOS boards may write it; no "/" at the end.
std::string Slashed(std::string_view path) {
  std::string slashed(path);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  while (slashed.size() > 1 && slashed.back() == '/') slashed.pop_back();
  return slashed;
}

// A directory below the source: relative, and no part of it empty, "." or "..".
bool BelowTheSource(std::string_view subdir) {
  if (subdir.empty() || subdir.front() == '/') return false;
  while (!subdir.empty()) {
    const size_t slash = subdir.find('/');
    const std::string_view part = subdir.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    subdir.remove_prefix(slash == std::string_view::npos ? subdir.size() : slash + 1);
  }
  return true;
}

// The slash test keeps siblings apart: "CD10" starts with "CD1" but has "0" at index 3, so it is
// not within it, while "CD1/GAMES" is. The size comparison comes first to keep that index in
// range.
bool Within(const std::string& upper_dir, const std::string& upper_subdir) {
  return upper_dir == upper_subdir ||
         (upper_dir.size() > upper_subdir.size() && upper_dir.starts_with(upper_subdir) &&
          upper_dir[upper_subdir.size()] == '/');
}

}  // namespace

MapReading ReadCollectionMap(std::string_view text, std::string_view file_name,
                             const std::string& area_root, const std::string& database) {
  MapReading reading;
  // A DOS editor's end-of-file mark ends the text.
  text = text.substr(0, text.find('\x1a'));
  int number = 0;
  // Holds number by reference, so the message names the line being read at the time of the call.
  auto bad = [&](const std::string& why) {
    reading.map.entries.clear();
    reading.error = std::string(file_name) + " line " + std::to_string(number) + ": " + why;
    return reading;
  };
  while (!text.empty()) {
    ++number;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string_view> fields = Fields(line);
    if (fields.empty()) continue;
    if (fields.size() < 2) return bad("too few fields (SUBDIR AREA_DIR [DATABASE])");
    if (fields.size() > 3) return bad("too many fields (SUBDIR AREA_DIR [DATABASE])");
    MapEntry entry;
    entry.line = number;
    entry.subdir = Slashed(fields[0]);
    if (!BelowTheSource(entry.subdir)) {
      return bad(entry.subdir + " is no directory below the source");
    }
    for (const MapEntry& before : reading.map.entries) {
      // Case is folded as in EntryOf, where two entries differing only in case would tie.
      if (UpperAscii(before.subdir) == UpperAscii(entry.subdir)) {
        return bad(entry.subdir + " is mapped on line " + std::to_string(before.line) + " already");
      }
    }
    entry.area_dir = Slashed(fields[1]);
    // A field has at least one character and Slashed keeps at least one, so front() and back() are
    // valid here.
    if (entry.area_dir.front() != '/') entry.area_dir = area_root + entry.area_dir;
    if (entry.area_dir.back() != '/') entry.area_dir += '/';
    entry.database = fields.size() == 3 ? std::string(fields[2]) : database;
    if (entry.database.find_first_of("/\\") != std::string::npos) {
      return bad(entry.database + " is no file name for the database");
    }
    reading.map.entries.push_back(std::move(entry));
  }
  return reading;
}

const MapEntry* EntryOf(const CollectionMap& map, std::string_view relative_dir) {
  const std::string dir = UpperAscii(Slashed(relative_dir));
  const MapEntry* nearest = nullptr;
  for (const MapEntry& entry : map.entries) {
    // Entries that pass are all leading parts of the same dir, so the longest is the nearest: for
    // "CD1/GAMES/OLD", "CD1/GAMES" wins over "CD1" in either order. The result points into
    // map.entries and holds only while the map stays unchanged.
    if (Within(dir, UpperAscii(entry.subdir)) &&
        (nearest == nullptr || entry.subdir.size() > nearest->subdir.size())) {
      nearest = &entry;
    }
  }
  return nearest;
}
