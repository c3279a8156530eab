/*
 * Turns the index section's words into areas, an index path and ignored members, and tells whether
 * the index lies on a local disk. IndexFilePath takes the list IndexAreas returns, since the first
 * area can decide the path.
 */
#include "content/index_config.h"

#include <cstdlib>

#include "platform/fs/file_system.h"

std::vector<IndexArea> IndexAreas(const IndexSection& section, const IndexArea& filed_into) {
  std::vector<IndexArea> areas;
  for (const std::string& word : section.areas) {
    const size_t colon = word.find(':');
    IndexArea area;
    area.directory = AreaKey(word.substr(0, colon));
    // "/bbs/files2" gets the default database inside that directory; in "/bbs/files2:/db/x.dat"
    // the part after the colon is used as it stands.
    area.database = colon == std::string::npos
                        ? (area.directory == "/" ? "" : area.directory) + "/" + kDefaultDatabase
                        : word.substr(colon + 1);
    areas.push_back(std::move(area));
  }
  // The area filed into counts only when none is configured.
  if (areas.empty() && !filed_into.directory.empty()) {
    areas.push_back({AreaKey(filed_into.directory), filed_into.database});
  }
  return areas;
}

std::string IndexFilePath(const IndexSection& section, const std::vector<IndexArea>& areas) {
  if (!section.file.empty()) return section.file;
  if (areas.empty()) return {};
  const std::string& database = areas.front().database;
  const size_t slash = database.rfind('/');
  // The slash is kept, so "/db/x.dat" puts the index in "/db/"; a bare file name gives a bare
  // index name.
  return (slash == std::string::npos ? std::string() : database.substr(0, slash + 1)) +
         kIndexFileName;
}

std::vector<IgnoredMember> IgnoredMembers(const IndexSection& section) {
  std::vector<IgnoredMember> ignored;
  for (const std::string& word : section.ignore_members) {
    const size_t colon = word.find(':');
    IgnoredMember member;
    member.name = word.substr(0, colon);
    // The CRC is hexadecimal: "1A2B" is 6699. Without a colon it stays 0, which matches any CRC.
    if (colon != std::string::npos)
      member.crc32 = static_cast<uint32_t>(std::strtoul(word.c_str() + colon + 1, nullptr, 16));
    ignored.push_back(std::move(member));
  }
  return ignored;
}

bool IndexNeedsFreshReads(FileSystem& fs, const std::string& index_file) {
  const size_t slash = index_file.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : index_file.substr(0, slash + 1);
  bool local = false;
  // A failed query counts as not local, so doubt leads to fresh reads.
  return fs.LocalPath(dir, &local) != 0 || !local;
}
