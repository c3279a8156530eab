#include "upload/board_content.h"

#include <vector>

#include "content/area_files.h"
#include "content/content_identity.h"
#include "content/content_index_build.h"
#include "content/index_config.h"
#include "platform/index/sqlite_content_index.h"
#include "upload/archive_checks.h"

namespace {

struct State {
  std::vector<IndexArea> areas;
  std::vector<IgnoredMember> ignored;
  int depth = 0;  // [archives] depth, as the archive test reads the members
  std::unique_ptr<SqliteContentIndex> index;
};

// The area filed into as the index names it: as [index] lists it when it is one of those
// (however the door line spells it), else the door line's directory.
std::string AreaKeyOf(FileSystem& fs, const std::vector<IndexArea>& areas,
                      const std::string& filed_into) {
  FsStat here;
  const bool known = fs.Stat(filed_into, &here) == 0;
  for (const IndexArea& area : areas) {
    if (area.directory == filed_into) return area.directory;
    FsStat there;
    if (known && fs.Stat(area.directory, &there) == 0 && there.device == here.device &&
        there.inode == here.inode) {
      return area.directory;
    }
  }
  return filed_into;
}

}  // namespace

BoardContent OpenBoardContent(FileSystem& fs, ArchiveReader& archives, const Config& config,
                              const DoorParameters& parameters) {
  auto state = std::make_shared<State>();
  const IndexArea filed_into{AreaKey(parameters.area_dir), parameters.Database()};
  state->areas = IndexAreas(config.index, filed_into);
  state->ignored = IgnoredMembers(config.index);
  state->depth = static_cast<int>(config.archives.depth);
  const std::string index_file = IndexFilePath(config.index, state->areas);
  // Through a mount, another machine's transactions are read past this one's caches.
  state->index =
      std::make_unique<SqliteContentIndex>(index_file, IndexNeedsFreshReads(fs, index_file));
  BoardContent board;
  board.checks.index = state->index.get();
  board.checks.area = AreaKeyOf(fs, state->areas, filed_into.directory);
  State* kept = state.get();
  board.checks.identify = [&fs, &archives, kept](const std::string& host_path,
                                                 const ArchiveFindings* read, ContentIdentity& out,
                                                 std::string& error) {
    if (read == nullptr || !read->members_read) {
      return IdentifyContent(fs, archives, host_path, kept->ignored, out, error, kept->depth);
    }
    // The archive test read the members already: only the hash is left to read, and of
    // a small file that is no archive not even that.
    out = {};
    if (read->read_whole) {
      HashBytes(read->whole, out.size, out.hash);
    } else if (!HashContent(fs, host_path, out.size, out.hash, error)) {
      return false;
    }
    out.is_archive = read->archive;
    out.members = FingerprintMembers(read->members, kept->ignored);
    return true;
  };
  board.checks.rebuild = [&fs, &archives, kept] {
    IndexRunReport report;
    return RebuildContentIndex({fs, archives, kept->areas, kept->ignored, kept->depth},
                               *kept->index, report);
  };
  board.state = std::move(state);
  return board;
}
