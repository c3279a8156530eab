// Directory search with attribute masks, on the in-memory file system.
#include "platform/dos/dos_search.h"

#include <gtest/gtest.h>

#include "platform/dos/dos.h"
#include "tests/fakes/fake_file_system.h"

namespace {

// Returns names in the order found and stops at whatever error ends the search, so a missing
// directory and one without a match both give an empty list. Tests that tell these apart call
// FindFirst themselves.
std::vector<std::string> FindAll(Dos& dos, std::string_view pattern, uint8_t mask) {
  std::vector<std::string> names;
  DosSearch search(dos);
  DosDirEntry found;
  for (int error = search.FindFirst(pattern, mask, &found); error == kDosOk;
       error = search.FindNext(&found)) {
    names.push_back(found.name);
  }
  return names;
}

// One entry for each treatment: a plain file, one without write permission (read-only), a dot name
// (hidden), a directory, and a fifo, which DOS is shown as a system file.
class DosSearchTest : public testing::Test {
 protected:
  DosSearchTest() {
    fs_.AddFile("/up/plain.zip", "12345");
    fs_.AddFile("/up/readonly.txt", "x");
    fs_.SetWritable("/up/readonly.txt", false);
    fs_.AddFile("/up/.hidden");
    fs_.AddDir("/up/sub");
    fs_.AddOther("/up/fifo");
  }
  FakeFileSystem fs_;
  Dos dos_{fs_};
};

// The names are compared in order, which is that of the host names: HIDDEN~1 comes before FIFO
// because ".hidden" sorts before "fifo".
struct MaskCase {
  uint8_t mask;
  std::vector<std::string> names;
};

// The bits 0x02, 0x04 and 0x10 add hidden, system and directory entries to the ordinary files and
// never take those away: 0x10 still finds PLAIN.ZIP.
TEST_F(DosSearchTest, MasksAdmitHiddenSystemAndDirectoriesOnlyWhenAsked) {
  const MaskCase cases[] = {
      {0x20, {"PLAIN.ZIP", "READONLY.TXT"}},  // read-only and archive do not filter
      {0x00, {"PLAIN.ZIP", "READONLY.TXT"}},
      {0x01, {"PLAIN.ZIP", "READONLY.TXT"}},
      {0x02, {"HIDDEN~1", "PLAIN.ZIP", "READONLY.TXT"}},
      {0x04, {"FIFO", "PLAIN.ZIP", "READONLY.TXT"}},
      {0x10, {".", "..", "PLAIN.ZIP", "READONLY.TXT", "SUB"}},
      {0x3F, {".", "..", "HIDDEN~1", "FIFO", "PLAIN.ZIP", "READONLY.TXT", "SUB"}},
  };
  for (const MaskCase& c : cases) {
    EXPECT_EQ(FindAll(dos_, "/UP/*.*", c.mask), c.names) << int{c.mask};
  }
}

TEST_F(DosSearchTest, EntriesCarryAttributesSizesAndHostPaths) {
  DosSearch search(dos_);
  DosDirEntry found;
  ASSERT_EQ(search.FindFirst("/up/P*.*", 0x20, &found), kDosOk);
  EXPECT_EQ(found.name, "PLAIN.ZIP");
  EXPECT_EQ(found.attributes, kAttrArchive);
  EXPECT_EQ(found.size, 5u);
  EXPECT_EQ(found.host_path, "/up/plain.zip");
  EXPECT_EQ(search.FindNext(&found), kDosNoMoreFiles);
  ASSERT_EQ(search.FindFirst("/up/READONLY.TXT", 0x20, &found), kDosOk);
  EXPECT_EQ(found.attributes, kAttrArchive | kAttrReadOnly);
  ASSERT_EQ(search.FindFirst("/up/sub", 0x10, &found), kDosOk);
  EXPECT_EQ(found.attributes, kAttrDirectory);
  // A pattern without wildcards may be the host's own spelling; the entry still comes back under
  // its alias.
  ASSERT_EQ(search.FindFirst("/up/.hidden", 0x02, &found), kDosOk);
  EXPECT_EQ(found.name, "HIDDEN~1");
  EXPECT_EQ(found.attributes, kAttrHidden | kAttrArchive);
  EXPECT_EQ(found.host_path, "/up/.hidden");
  ASSERT_EQ(search.FindFirst("/up/*.*", 0x10, &found), kDosOk);
  EXPECT_EQ(found.name, ".");
  // The dot entries have no host path to work on, so a caller that asks for directories must
  // expect an empty one.
  EXPECT_EQ(found.host_path, "");
}

// Links are followed when entries are looked at: one to a file is that file, one to a
// directory a directory, a dangling one has gone.
TEST_F(DosSearchTest, ALinkShowsWhatItNames) {
  fs_.AddLink("/up/tofile.zip", "/up/plain.zip");
  fs_.AddLink("/up/todir", "/up/sub");
  fs_.AddLink("/up/dangling.zip", "/none");
  // Without the directory bit the link to a directory is left out, as the directory itself would
  // be. The dangling link does not end the search.
  EXPECT_EQ(FindAll(dos_, "/UP/*.*", 0x20),
            (std::vector<std::string>{"PLAIN.ZIP", "READONLY.TXT", "TOFILE.ZIP"}));
  EXPECT_EQ(FindAll(dos_, "/UP/T*.*", 0x10), (std::vector<std::string>{"TODIR", "TOFILE.ZIP"}));
}

// The type is kept beside the attributes because fifos, sockets and links all show as kAttrSystem.
struct ListedCase {
  std::string name;
  uint8_t attributes;
  FsType type;
};

// A search of the listing looks at no entry: each shows its own kind, links unfollowed.
TEST_F(DosSearchTest, ASearchOfTheListingLooksAtNoEntry) {
  fs_.AddLink("/up/tofile.zip", "/up/plain.zip");
  fs_.AddOther("/up/socket", FsType::kSocket);
  // Reading the directory before the calls are cleared leaves only the search's own calls to
  // count, so even one listing would fail the test.
  ASSERT_EQ(dos_.IndexDirectory("/UP/"), kDosOk);
  fs_.calls.clear();
  std::vector<ListedCase> found_all;
  DosSearch search(dos_);
  DosDirEntry found;
  // 0x34 is 0x20, 0x10 and 0x04 together. Without 0x02 the hidden file stays out, and unlike
  // FindFirst this search gives no dot entries for the directory bit. FindNext goes on in the way
  // the search was begun.
  for (int error = search.FindFirstListed("/UP/*.*", 0x34, &found); error == kDosOk;
       error = search.FindNext(&found)) {
    // A size would take a look at the entry: plain.zip holds five bytes and still shows 0. For the
    // same reason READONLY.TXT is expected without its read-only bit.
    EXPECT_EQ(found.size, 0u);
    found_all.push_back({found.name, found.attributes, found.type});
  }
  EXPECT_EQ(fs_.Count("Stat") + fs_.Count("LinkStat") + fs_.Count("List"), 0);
  const std::vector<ListedCase> expected = {
      {"FIFO", kAttrSystem, FsType::kFifo},          {"PLAIN.ZIP", kAttrArchive, FsType::kFile},
      {"READONLY.TXT", kAttrArchive, FsType::kFile}, {"SOCKET", kAttrSystem, FsType::kSocket},
      {"SUB", kAttrDirectory, FsType::kDirectory},   {"TOFILE.ZIP", kAttrSystem, FsType::kLink},
  };
  // Must stop the test on a mismatch, as the loop below indexes both lists by the same count.
  ASSERT_EQ(found_all.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(found_all[i].name, expected[i].name);
    EXPECT_EQ(found_all[i].attributes, expected[i].attributes) << expected[i].name;
    EXPECT_EQ(found_all[i].type, expected[i].type) << expected[i].name;
  }
  // Without the system bit, links, fifos and sockets are left out.
  ASSERT_EQ(search.FindFirstListed("/UP/*.*", 0x20, &found), kDosOk);
  EXPECT_EQ(found.name, "PLAIN.ZIP");
  ASSERT_EQ(search.FindNext(&found), kDosOk);
  EXPECT_EQ(found.name, "READONLY.TXT");
  EXPECT_EQ(search.FindNext(&found), kDosNoMoreFiles);
}

TEST_F(DosSearchTest, NotFoundAndMissingDirectory) {
  DosSearch search(dos_);
  DosDirEntry found;
  EXPECT_EQ(search.FindFirst("/up/*.ARJ", 0x20, &found), kDosNoMoreFiles);
  EXPECT_EQ(search.FindFirst("/up/sub", 0x20, &found), kDosNoMoreFiles);  // a directory
  EXPECT_EQ(search.FindFirst("/nope/*.*", 0x20, &found), kDosPathNotFound);
  // After a failed FindFirst there is nothing left over from an earlier search to go on with.
  EXPECT_EQ(search.FindNext(&found), kDosNoMoreFiles);
  EXPECT_EQ(FindAll(dos_, "/*.*", 0x10), std::vector<std::string>{"UP"});  // no dots at the root
}

TEST_F(DosSearchTest, EachSearchHasItsOwnState) {
  fs_.AddFile("/files/plain.zip");
  DosSearch scan(dos_);
  DosDirEntry found;
  ASSERT_EQ(scan.FindFirst("/up/*.*", 0x20, &found), kDosOk);
  EXPECT_EQ(found.name, "PLAIN.ZIP");
  EXPECT_TRUE(DosFileExists(dos_, "/files/PLAIN.ZIP"));
  // A wildcard lookup in the very directory being scanned is itself a search, and must not move
  // the scan's position.
  EXPECT_TRUE(DosFileExists(dos_, "/up/*.*"));
  EXPECT_EQ(DosDelete(dos_, "/up/PLAIN.ZIP"), kDosOk);
  // The entry just returned has been deleted, yet the scan goes on to the one after it.
  ASSERT_EQ(scan.FindNext(&found), kDosOk);
  EXPECT_EQ(found.name, "READONLY.TXT");
  EXPECT_EQ(scan.FindNext(&found), kDosNoMoreFiles);
}

TEST_F(DosSearchTest, FilesMovedOutDuringTheScanAreNotSeenTwiceOrSkipped) {
  for (const char* name : {"a.zip", "b.zip", "c.zip"}) fs_.AddFile(std::string("/in/") + name);
  fs_.AddDir("/out");
  std::vector<std::string> moved;
  DosSearch scan(dos_);
  DosDirEntry found;
  for (int error = scan.FindFirst("/IN/*.*", 0x20, &found); error == kDosOk;
       error = scan.FindNext(&found)) {
    // Each move shrinks the directory under the scan. A position counted in the live listing would
    // skip B.ZIP once A.ZIP had gone, as B.ZIP would then stand first and C.ZIP second.
    ASSERT_EQ(DosRename(dos_, "/IN/" + found.name, "/OUT/" + found.name), kDosOk);
    moved.push_back(found.name);
  }
  EXPECT_EQ(moved, (std::vector<std::string>{"A.ZIP", "B.ZIP", "C.ZIP"}));
  EXPECT_EQ(fs_.Names("/out"), (std::vector<std::string>{"a.zip", "b.zip", "c.zip"}));
}

}  // namespace
