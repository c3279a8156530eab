// The search of a directory a part at a time, on the in-memory file system: the entries
// and DOS names of a search of the whole listing, whatever the part's size, with the
// directory's index holding one part.
#include "platform/dos/dos_batch_search.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_drive.h"
#include "tests/fakes/fake_file_system.h"
#include "tests/support/case_name.h"

namespace {

constexpr uint8_t kEveryKind = 0x20 | 0x02 | 0x04 | 0x10;

using Found = std::vector<std::pair<std::string, std::string>>;  // DOS name, host path

// Long names given aliases, names equal in upper case, a hidden file, a directory.
void MakeSource(FakeFileSystem& fs) {
  fs.AddDir("/up/Long Directory Name");
  for (const char* name : {"maze game.txt", "maze gamer.txt", "b.zip", "B.ZIP", "Bb.zip", "a.zip",
                           ".hidden", "c.zip", "d.zip", "MAZEGA~1.TXT", "z.zip"}) {
    fs.AddFile(std::string("/up/") + name);
  }
}

Found WholeSearch(FakeFileSystem& fs) {
  Dos dos(fs);
  DosSearch search(dos);
  DosDirEntry found;
  Found all;
  for (int error = search.FindFirstListed("/UP/*.*", kEveryKind, &found); error == kDosOk;
       error = search.FindNext(&found)) {
    all.emplace_back(found.name, found.host_path);
  }
  return all;
}

struct PartCase {
  std::string name;
  size_t part_size;
};

void PrintTo(const PartCase& c, std::ostream* os) { *os << c.name; }

class PartsOfASearch : public testing::TestWithParam<PartCase> {};

TEST_P(PartsOfASearch, GiveWhatTheWholeSearchGives) {
  FakeFileSystem fs;
  MakeSource(fs);
  const Found whole = WholeSearch(fs);
  ASSERT_EQ(whole.size(), 12u);
  Dos dos(fs);
  // As a run does: the directory's aliases given from its whole listing first.
  ASSERT_EQ(dos.IndexDirectory("/UP/"), kDosOk);
  DosBatchSearch search(dos, GetParam().part_size);
  DosDirEntry found;
  Found parts;
  for (int error = search.FindFirstListed("/UP/*.*", kEveryKind, &found); error == kDosOk;
       error = search.FindNext(&found)) {
    parts.emplace_back(found.name, found.host_path);
    int index_error;
    const DirIndex* index = dos.drive().indexes.Index("/up", &index_error);
    ASSERT_NE(index, nullptr);
    // One part, widened only to hold a group of names equal in upper case whole.
    EXPECT_LE(index->size(), std::max<size_t>(GetParam().part_size, 3)) << found.name;
  }
  EXPECT_EQ(parts, whole);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PartsOfASearch,
                         testing::Values(PartCase{"OneEntryAPart", 1}, PartCase{"TwoAPart", 2},
                                         PartCase{"ThreeAPart", 3}, PartCase{"FiveAPart", 5},
                                         PartCase{"OnePartForAll", 100}),
                         CaseName());

TEST(DosBatchSearch, EntriesMovedOrAddedDuringTheSearchAreGivenOnce) {
  FakeFileSystem fs;
  for (const char* name : {"b.zip", "c.zip", "d.zip", "e.zip", "f.zip"}) {
    fs.AddFile(std::string("/in/") + name);
  }
  fs.AddDir("/out");
  Dos dos(fs);
  DosBatchSearch search(dos, 2);
  DosDirEntry found;
  std::vector<std::string> given;
  for (int error = search.FindFirstListed("/IN/*.*", 0x20, &found); error == kDosOk;
       error = search.FindNext(&found)) {
    given.push_back(found.name);
    if (found.name == "D.ZIP") {
      // Kept in the directory: not given again in a later part.
      fs.AddFile("/in/a.zip");  // before the part under way: left for a later search
      fs.AddFile("/in/g.zip");  // after it: given
      continue;
    }
    ASSERT_EQ(DosRename(dos, "/IN/" + found.name, "/OUT/" + found.name), kDosOk);
  }
  EXPECT_EQ(given,
            (std::vector<std::string>{"B.ZIP", "C.ZIP", "D.ZIP", "E.ZIP", "F.ZIP", "G.ZIP"}));
  EXPECT_EQ(fs.Names("/in"), (std::vector<std::string>{"a.zip", "d.zip"}));
}

TEST(DosBatchSearch, AMissingOrEmptyDirectory) {
  FakeFileSystem fs;
  fs.AddDir("/empty");
  Dos dos(fs);
  DosBatchSearch search(dos, 2);
  DosDirEntry found;
  EXPECT_EQ(search.FindFirstListed("/EMPTY/*.*", kEveryKind, &found), kDosNoMoreFiles);
  EXPECT_EQ(search.FindNext(&found), kDosNoMoreFiles);
  EXPECT_EQ(search.FindFirstListed("/GONE/*.*", kEveryKind, &found), kDosPathNotFound);
  EXPECT_EQ(search.FindNext(&found), kDosNoMoreFiles);
}

}  // namespace
