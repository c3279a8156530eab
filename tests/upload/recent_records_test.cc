// The caller's records near the database's end, noted at the start of a run so that a file
// whose move an earlier run never made takes up its record again.
#include "upload/recent_records.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fakes/fake_file_system.h"
#include "tests/support/board_tree.h"

namespace {

std::string Record(const std::string& name, const std::string& uploader) {
  FileListRecord record;
  record.FileName = std::string_view(name);
  record.Uploader = std::string_view(uploader);
  return FileListRecordBytes(record);
}

TEST(RecentRecords, OnlyTheCallersAmongTheLastRecordsAreTakenUpOnce) {
  FakeFileSystem fs;
  std::string database = Record("OLD.ZIP", "John Smith");  // too far back
  for (int i = 0; i < kRecentRecords - 2; ++i) database += Record("X.ZIP", "Someone Else");
  database += Record("A.ZIP", "John Smith");
  database += Record("B.ZIP", "Someone Else");
  database += std::string(20, 'p');  // the start of a record a killed writer left
  fs.AddFile("/files/FILES.DAT", database);
  Dos dos(fs);
  UploadRun run(dos);
  run.record.Uploader = "John Smith";
  ASSERT_EQ(run.database.Open("/FILES/FILES.DAT"), kDosOk);

  ASSERT_EQ(ReadRecentRecords(run), kDosOk);

  EXPECT_FALSE(TakeRecentRecord(run, "OLD.ZIP"));
  EXPECT_FALSE(TakeRecentRecord(run, "B.ZIP"));
  EXPECT_FALSE(TakeRecentRecord(run, "X.ZIP"));
  EXPECT_TRUE(TakeRecentRecord(run, "A.ZIP"));
  EXPECT_FALSE(TakeRecentRecord(run, "A.ZIP"));  // used up
}

TEST(RecentRecords, AnEmptyDatabaseNotesNothing) {
  FakeFileSystem fs;
  fs.AddFile("/files/FILES.DAT");
  Dos dos(fs);
  UploadRun run(dos);
  ASSERT_EQ(run.database.Open("/FILES/FILES.DAT"), kDosOk);
  ASSERT_EQ(ReadRecentRecords(run), kDosOk);
  EXPECT_TRUE(run.recent_names.empty());
}

}  // namespace
