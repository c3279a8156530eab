// The [index] section made into what the index's work takes: the areas, the index's
// file and the members left out of a fingerprint.
#pragma once

#include <string>
#include <vector>

#include "config/config.h"
#include "content/area_files.h"
#include "content/content_identity.h"

class FileSystem;

inline constexpr const char* kIndexFileName = "CONTENT.IDX";
inline constexpr const char* kDefaultDatabase = "FILES.DAT";

// The listed areas; none listed: `filed_into` alone (when it has a directory).
std::vector<IndexArea> IndexAreas(const IndexSection& section, const IndexArea& filed_into = {});
// The file key, else CONTENT.IDX beside the first area's database; empty: no area.
std::string IndexFilePath(const IndexSection& section, const std::vector<IndexArea>& areas);
std::vector<IgnoredMember> IgnoredMembers(const IndexSection& section);
// Whether the index's file lies where its bytes must be read afresh (SqliteContentIndex's
// fresh_reads): on a file system not known to be local, or one that cannot be asked.
bool IndexNeedsFreshReads(FileSystem& fs, const std::string& index_file);
