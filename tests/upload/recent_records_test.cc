// The records near the database's end by name, noted at the start of a run and brought up
// to date under the lock, so that a file whose step ended before its move has its record
// taken over rather than a second one.
#include "upload/recent_records.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fakes/fake_file_system.h"
#include "tests/support/board_tree.h"
#include "upload/upload_run.h"

namespace {

std::string Record(const std::string& name, const std::string& uploader) {
  FileListRecord record;
  record.FileName = std::string_view(name);
  record.Uploader = std::string_view(uploader);
  return FileListRecordBytes(record);
}

TEST(RecentRecords, TheLastRecordsOfEveryUploaderAreNotedByName) {
  FakeFileSystem fs;
  std::string database = Record("OLD.ZIP", "John Smith");  // too far back
  for (int i = 0; i < kRecentRecords - 3; ++i) database += Record("X.ZIP", "Someone Else");
  database += Record("A.ZIP", "John Smith");
  database += Record("B.ZIP", "Someone Else");
  database += Record("X.ZIP", "John Smith");
  database += std::string(20, 'p');  // the start of a record a killed writer left
  fs.AddFile("/files/FILES.DAT", database);
  Dos dos(fs);
  UploadRun run(dos);
  ASSERT_EQ(run.database.Open("/FILES/FILES.DAT"), kDosOk);

  ASSERT_EQ(ReadRecentRecords(run), kDosOk);

  EXPECT_EQ(RecentRecordOf(run, "OLD.ZIP"), -1);
  EXPECT_EQ(RecentRecordOf(run, "A.ZIP"), kRecentRecords - 2);
  EXPECT_EQ(RecentRecordOf(run, "B.ZIP"), kRecentRecords - 1);
  EXPECT_EQ(RecentRecordOf(run, "X.ZIP"), kRecentRecords);  // the last of its name
}

TEST(RecentRecords, WhatOtherNodesAppendedIsNotedUnderTheLock) {
  FakeFileSystem fs;
  fs.AddFile("/files/FILES.DAT", Record("A.ZIP", "Ann"));
  Dos dos(fs);
  UploadRun run(dos);
  ASSERT_EQ(run.database.Open("/FILES/FILES.DAT"), kDosOk);
  ASSERT_EQ(ReadRecentRecords(run), kDosOk);
  NoteRecentRecord(run, "MINE.ZIP", 1);
  fs.AddFile("/files/FILES.DAT", Record("A.ZIP", "Ann") + Record("MINE.ZIP", "Me") +
                                     Record("C.ZIP", "Bob") + Record("D.ZIP", "Bob"));

  ASSERT_EQ(run.database.Lock(), kDosOk);
  ASSERT_EQ(CatchUpRecentRecords(run), kDosOk);

  // The run's own record is passed over, not kept.
  EXPECT_EQ(RecentRecordOf(run, "MINE.ZIP"), -1);
  EXPECT_EQ(RecentRecordOf(run, "C.ZIP"), 2);
  EXPECT_EQ(RecentRecordOf(run, "D.ZIP"), 3);
}

TEST(RecentRecords, AnEmptyDatabaseNotesNothing) {
  FakeFileSystem fs;
  fs.AddFile("/files/FILES.DAT");
  Dos dos(fs);
  UploadRun run(dos);
  ASSERT_EQ(run.database.Open("/FILES/FILES.DAT"), kDosOk);
  ASSERT_EQ(ReadRecentRecords(run), kDosOk);
  EXPECT_TRUE(run.recent.last_of.empty());
}

}  // namespace
