/*
 * Checks how a section of the index configuration turns into a list of areas, the index file's
 * path and a list of ignored members. The areas IndexAreas returns are passed on to IndexFilePath
 * with the section, as the path depends on both.
 */
#include "content/index_config.h"

#include <gtest/gtest.h>

namespace {

TEST(IndexConfigTest, ListedAreasAndTheirIndex) {
  IndexSection section;
  // A colon splits off the area's own database; an entry without one gets FILES.DAT in its
  // directory, less the trailing slash.
  section.areas = {"/bbs/files1/", "/bbs/files2:/bbs/dbs/FILES2.DAT"};
  const std::vector<IndexArea> areas = IndexAreas(section, {"/bbs/other", "/bbs/other/FILES.DAT"});
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(areas[0].directory, "/bbs/files1");
  EXPECT_EQ(areas[0].database, "/bbs/files1/FILES.DAT");
  EXPECT_EQ(areas[1].directory, "/bbs/files2");
  EXPECT_EQ(areas[1].database, "/bbs/dbs/FILES2.DAT");
  EXPECT_EQ(IndexFilePath(section, areas), "/bbs/files1/CONTENT.IDX");
  section.file = "/bbs/CONTENT.IDX";
  EXPECT_EQ(IndexFilePath(section, areas), "/bbs/CONTENT.IDX");
}

TEST(IndexConfigTest, NoneListedIsTheAreaFiledInto) {
  const std::vector<IndexArea> areas =
      IndexAreas(IndexSection{}, {"/bbs/files/", "/bbs/db/FILES.DAT"});
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0].directory, "/bbs/files");
  // The index goes beside the area's database, in /bbs/db, not into its directory.
  EXPECT_EQ(IndexFilePath(IndexSection{}, areas), "/bbs/db/CONTENT.IDX");
  EXPECT_EQ(IndexFilePath(IndexSection{}, {}), "");
}

TEST(IndexConfigTest, IgnoredMembersWithAndWithoutCrc) {
  IndexSection section;
  section.ignore_members = {"BBSAD.TXT", "INFO.NFO:DEADbeef"};
  const std::vector<IgnoredMember> ignored = IgnoredMembers(section);
  ASSERT_EQ(ignored.size(), 2u);
  EXPECT_EQ(ignored[0].name, "BBSAD.TXT");
  EXPECT_EQ(ignored[0].crc32, 0u);
  EXPECT_EQ(ignored[1].name, "INFO.NFO");
  EXPECT_EQ(ignored[1].crc32, 0xDEADBEEFu);
}

}  // namespace
