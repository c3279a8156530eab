/*
 * Runs the rebuild, the update and the verification of the content index on real files and a real
 * SQLite index in a temporary directory with two areas. A test puts files on disk and records in
 * FILES.DAT separately, so either can exist without the other. Sources hands both areas to the
 * run, and Entries and Verify read the outcome back as short texts without the temporary path.
 * Most tests index first, then change the disk by hand and look at what the next run makes of it.
 */
#include "content/content_index_build.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/archive/archive_reader.h"
#include "platform/fs/real_file_system.h"
#include "platform/index/sqlite_content_index.h"
#include "records/file_list_record.h"
#include "tests/fakes/fake_clock.h"
#include "tests/support/archive_maker.h"
#include "tests/support/temp_dir.h"

namespace {

// An area in the temporary directory: its files and its FILES.DAT.
struct TestArea {
  std::filesystem::path dir;
  // Replaces a file that is already there, which is how the tests rewrite one behind the index's
  // back.
  void Put(const std::string& host_name, const std::string& bytes) {
    std::ofstream(dir / host_name, std::ios::binary | std::ios::trunc) << bytes;
  }
  // Appends one record and never looks for an earlier one, so a test calls it once for each file.
  // Rewriting a file with Put needs no new record.
  void Record(const std::string& dos_name, const std::string& uploader = "JOHN SMITH") {
    FileListRecord record;
    record.FileName.Assign(dos_name);
    record.Uploader.Assign(uploader);
    record.UploadDate = "04/01/92";
    // Zeroed first, so that a byte the encoder does not set has a known value in the file.
    uint8_t bytes[kFileListRecordSize] = {};
    EncodeFileListRecord(record, bytes);
    std::ofstream(dir / "FILES.DAT", std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  IndexArea Area() const { return {dir.string() + "/", (dir / "FILES.DAT").string()}; }
};

class ContentIndexBuildTest : public ::testing::Test {
 protected:
  ContentIndexBuildTest() {
    for (TestArea* a : {&files1, &files2}) {
      a->dir = dir.path / (a == &files1 ? "files1" : "files2");
      std::filesystem::create_directories(a->dir);
      // Creates an empty list, so that an area without records can still be read. A missing list
      // is a different case, which one test makes by removing it.
      std::ofstream(a->dir / "FILES.DAT", std::ios::binary);
    }
  }
  IndexSources Sources() { return {fs, archives, {files1.Area(), files2.Area()}, {}}; }
  // Opens a transaction of its own for the read and rolls it back, so it must not be called while
  // the test has one open. The empty area name asks for the entries of both areas. The last part
  // of the area's path is shown, as in files2/A.TXT JOHN SMITH.
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    EXPECT_EQ(index.Begin(), IndexStatus::kOk) << index.error();
    for (const ContentEntry& e : index.AreaEntries(""))
      names.push_back(std::filesystem::path(e.area).filename().string() + "/" + e.dos_name + " " +
                      e.uploader);
    index.Rollback();
    return names;
  }
  std::vector<std::string> Verify() {
    IndexRunReport report;
    EXPECT_EQ(VerifyContentIndex(Sources(), index, report), IndexStatus::kOk) << report.error;
    // A finding is a word, a blank and a full path. From "missing /tmp/x/files1/GONE.TXT" the word
    // before the first blank, the parent's name and the file's name make "missing
    // files1/GONE.TXT". The word may stay in front when the text is read as a path, as only the
    // last two parts are used.
    for (std::string& f : report.findings)
      f = f.substr(0, f.find(' ')) + " " +
          std::filesystem::path(f).parent_path().filename().string() + "/" +
          std::filesystem::path(f).filename().string();
    return report.findings;
  }
  // The order of these members matters: the index takes its path from dir, and the archive reader
  // refers to fs and clock, so those have to be constructed earlier.
  TempDir dir;
  TestArea files1, files2;
  RealFileSystem fs;
  FakeClock clock;
  RealArchiveReader archives{fs, clock};
  SqliteContentIndex index{(dir.path / "CONTENT.IDX").string()};
};

TEST_F(ContentIndexBuildTest, RebuildIndexesEveryRecordedFileOfEveryArea) {
  files1.Put("old.zip",
             MakeArchive({{"GAME.EXE", WordyText(5000, 1)}}));  // host name in lower case
  files1.Record("OLD.ZIP", "MARY-ANN O'BRIEN");
  files1.Record("GONE.TXT");  // no file: not indexed
  files1.Put("LOOSE.TXT", "no record");
  files2.Put("A.TXT", WordyText(100, 2));
  files2.Record("A.TXT");
  IndexRunReport report;
  // Starts at a value no count can have, so a hook that is never called fails the test.
  int64_t counted = -1;
  uint64_t stepped = 0;
  IndexRunHooks hooks{[&](int64_t files, uint64_t) { counted = files; },
                      [&](uint64_t bytes) { stepped += bytes; }};
  ASSERT_EQ(RebuildContentIndex(Sources(), index, report, hooks), IndexStatus::kOk) << report.error;
  // Two of four names count: GONE.TXT has a record and no file, LOOSE.TXT a file and no record.
  EXPECT_EQ(counted, 2);
  EXPECT_EQ(report.added, 2);
  EXPECT_EQ(stepped, report.bytes);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"files1/OLD.ZIP MARY-ANN O'BRIEN",
                                                 "files2/A.TXT JOHN SMITH"}));
  // The archive's members are in its entry.
  ContentIdentity id;
  std::string error;
  // Works out the members from the file itself and then asks the index who holds them, so both
  // ways have to agree.
  ASSERT_TRUE(IdentifyContent(fs, archives, (files1.dir / "old.zip").string(), {}, id, error));
  ASSERT_EQ(id.members.size(), 1u);
  ASSERT_EQ(index.Begin(), IndexStatus::kOk);
  const std::vector<ContentEntry> holding = index.FindHolding(id.members, 5);
  index.Rollback();
  ASSERT_EQ(holding.size(), 1u);
  EXPECT_EQ(holding[0].dos_name, "OLD.ZIP");
  // LOOSE.TXT is no finding: a file without a record is not the index's concern.
  EXPECT_EQ(Verify(), std::vector<std::string>{"missing files1/GONE.TXT"});
}

TEST_F(ContentIndexBuildTest, UpdateFollowsTheSysopsChangesAndVerifyFindsThem) {
  files1.Put("A.TXT", WordyText(100, 1));
  files1.Record("A.TXT");
  files1.Put("B.TXT", WordyText(100, 2));
  files1.Record("B.TXT");
  files2.Put("C.TXT", WordyText(100, 3));
  files2.Record("C.TXT");
  IndexRunReport report;
  ASSERT_EQ(RebuildContentIndex(Sources(), index, report), IndexStatus::kOk);
  EXPECT_TRUE(Verify().empty());
  // By hand: one gone, one new with its record, one rewritten at another size, one
  // rewritten at the same size.
  std::filesystem::remove(files1.dir / "A.TXT");
  files2.Put("D.TXT", WordyText(100, 4));
  files2.Record("D.TXT");
  files2.Put("C.TXT", WordyText(200, 3));
  files1.Put("B.TXT", WordyText(100, 5));
  // A.TXT is named twice for two reasons: its record has no file, which is missing, and its index
  // entry has no file, which is gone. The gone entries come after the findings of both areas.
  EXPECT_EQ(Verify(), (std::vector<std::string>{"missing files1/A.TXT", "changed files1/B.TXT",
                                                "changed files2/C.TXT", "unindexed files2/D.TXT",
                                                "gone files1/A.TXT"}));
  // The report of the rebuild is used again, and the counts below are those of this run alone.
  // C.TXT, indexed anew for its size, counts as added and not as dropped.
  ASSERT_EQ(UpdateContentIndex(Sources(), index, report), IndexStatus::kOk) << report.error;
  EXPECT_EQ(report.dropped, 1);
  EXPECT_EQ(report.added, 2) << "the new file and the one of another size";
  EXPECT_EQ(Entries(),
            (std::vector<std::string>{"files1/B.TXT JOHN SMITH", "files2/C.TXT JOHN SMITH",
                                      "files2/D.TXT JOHN SMITH"}));
  // Only the one rewritten at the same size is off still: a size tells the update.
  EXPECT_EQ(Verify(), (std::vector<std::string>{"missing files1/A.TXT", "changed files1/B.TXT"}));
}

// Damage to the index file is no error for an update: it answers kOk and the index holds the
// recorded file afterwards.
TEST_F(ContentIndexBuildTest, UpdateRebuildsADamagedIndex) {
  files1.Put("A.TXT", WordyText(100, 1));
  files1.Record("A.TXT");
  std::ofstream(dir.path / "CONTENT.IDX") << "not an index";
  IndexRunReport report;
  ASSERT_EQ(UpdateContentIndex(Sources(), index, report), IndexStatus::kOk) << report.error;
  EXPECT_EQ(Entries(), std::vector<std::string>{"files1/A.TXT JOHN SMITH"});
}

TEST_F(ContentIndexBuildTest, UpdateKeepsTheEntriesOfAnAreaItCannotRead) {
  files1.Put("A.TXT", WordyText(100, 1));
  files1.Record("A.TXT");
  IndexRunReport report;
  ASSERT_EQ(RebuildContentIndex(Sources(), index, report), IndexStatus::kOk);
  // Only the list goes; A.TXT itself stays. A list that cannot be read must not be taken for an
  // empty one, or the update would drop every entry of the area.
  std::filesystem::remove(files1.dir / "FILES.DAT");
  ASSERT_EQ(UpdateContentIndex(Sources(), index, report), IndexStatus::kOk);
  EXPECT_EQ(report.dropped, 0);
  EXPECT_EQ(Entries(), std::vector<std::string>{"files1/A.TXT JOHN SMITH"});
}

}  // namespace
