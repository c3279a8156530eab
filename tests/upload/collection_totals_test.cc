// What the progress line counts of a collection before it is filed: the files that will
// be filed, and their bytes.
#include "upload/collection_totals.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fakes/fake_file_system.h"

namespace {

class CollectionTotalsTest : public testing::Test {
 protected:
  // Each file has its own size, so a wrong total points to the file wrongly counted or left out.
  CollectionTotalsTest() {
    fs_.AddFile("/cd/GAME.ZIP", "12345");
    fs_.AddFile("/cd/TOOL.TXT", "abc");
    fs_.AddFile("/cd/FILES.BBS", "GAME.ZIP A game\r\n");
    fs_.AddFile("/cd/.hidden", "not filed");
    fs_.AddOther("/cd/fifo");
    fs_.AddLink("/cd/link", "/cd/GAME.ZIP");
    fs_.AddFile("/cd/games/MAZE.ZIP", "1234567");
    fs_.AddFile("/cd/games/deep/DEEP.TXT", "12");
    fs_.AddFile("/cd/skipped/SKIP.TXT", "123456789");
  }
  FakeFileSystem fs_;
};

// GAME.ZIP and TOOL.TXT give 5 + 3 = 8 bytes. The list, the hidden file, the fifo and the link are
// not counted, nor are the subdirectories.
TEST_F(CollectionTotalsTest, CountsTheFilesThatWillBeFiled) {
  const CollectionTotals totals = CountCollection(fs_, "/cd/", false);
  EXPECT_EQ(totals.files, 2);
  EXPECT_EQ(totals.bytes, 8u);
}

TEST_F(CollectionTotalsTest, RecursiveCountsTheSubdirectoriesEntered) {
  // The predicate is given a directory's path with its closing slash. Refusing /cd/skipped/ leaves
  // out its 9 bytes; MAZE.ZIP and DEEP.TXT add 7 + 2 to the 8 above.
  const CollectionTotals totals = CountCollection(
      fs_, "/cd/", true, [](const std::string& dir) { return dir != "/cd/skipped/"; });
  EXPECT_EQ(totals.files, 4);
  EXPECT_EQ(totals.bytes, 17u);
}

}  // namespace
