// The batch as the door's line wait listener while it lives, and the lock's token that
// only its Begin gives.
#include "upload/filing_batch.h"

#include <gtest/gtest.h>

#include "records/file_list_record.h"
#include "tests/support/door_fixture.h"

namespace {

struct CountedWaits : LineWaitListener {
  void BeforeLineWait() override { ++told; }
  int told = 0;
};

TEST(FilingBatchTest, IsTheDoorsListenerWhileItLivesAndEndsBeforeALineWait) {
  DoorFixture t;
  t.file_system.AddDir("/files");
  t.file_system.AddFile("/files/FILES.DAT", "");
  RecordFile database(t.dos, kFileListRecordSize);
  ASSERT_EQ(database.Open("/FILES/FILES.DAT"), kDosOk);
  CountedWaits earlier;
  t.door.line_wait_listener = &earlier;
  {
    FilingBatch batch(t.door, t.dos, database);
    EXPECT_EQ(t.door.line_wait_listener, &batch);
    ASSERT_TRUE(batch.Begin().has_value());
    EXPECT_TRUE(batch.Held());
    EXPECT_EQ(t.file_system.Count("Lock"), 1);
    ASSERT_TRUE(batch.Begin().has_value());  // held already: no second lock
    EXPECT_EQ(t.file_system.Count("Lock"), 1);
    t.door.line_wait_listener->BeforeLineWait();
    EXPECT_FALSE(batch.Held());
  }
  EXPECT_EQ(t.door.line_wait_listener, &earlier);
  EXPECT_EQ(earlier.told, 0);
}

}  // namespace
