// The batch as the batch under way of the listener the door was built with while it
// lives, and the lock's token that only its Begin gives.
#include "upload/filing_batch.h"

#include <gtest/gtest.h>

#include "door/fossil_port.h"
#include "records/file_list_record.h"
#include "tests/support/door_fixture.h"

namespace {

TEST(FilingBatchTest, IsTheDoorsListenersBatchWhileItLivesAndEndsBeforeALineWait) {
  DoorFixture t;
  t.file_system.AddDir("/files");
  t.file_system.AddFile("/files/FILES.DAT", "");
  t.file_system.AddFile("/files/OTHER.DAT", "");
  RecordFile database(t.dos, kFileListRecordSize);
  ASSERT_EQ(database.Open("/FILES/FILES.DAT"), kDosOk);
  RecordFile other(t.dos, kFileListRecordSize);
  ASSERT_EQ(other.Open("/FILES/OTHER.DAT"), kDosOk);
  FilingBatch earlier(t.door, t.dos, other, t.line_wait);
  {
    FilingBatch batch(t.door, t.dos, database, t.line_wait);
    EXPECT_EQ(t.door.line_wait_listener, &t.line_wait);
    ASSERT_TRUE(batch.Begin().has_value());
    EXPECT_TRUE(batch.Held());
    EXPECT_EQ(t.file_system.Count("Lock"), 1);
    ASSERT_TRUE(batch.Begin().has_value());  // held already: no second lock
    EXPECT_EQ(t.file_system.Count("Lock"), 1);
    ASSERT_TRUE(earlier.Begin().has_value());
    t.door.line_wait_listener->BeforeLineWait();
    EXPECT_FALSE(batch.Held());
    EXPECT_TRUE(earlier.Held());  // only the batch under way is told
  }
  // The earlier batch is the one under way again.
  EXPECT_EQ(t.door.line_wait_listener, &t.line_wait);
  t.door.line_wait_listener->BeforeLineWait();
  EXPECT_FALSE(earlier.Held());
}

// The door's transmit path, finding the line full, tells the listener it was built with,
// and the batch under way lets the database's lock go before the door waits.
TEST(FilingBatchTest, TheDoorEndsTheBatchBeforeItWaitsOnAFullLine) {
  DoorFixture t;
  t.GoRemote();
  t.door.session.OutBuffered = true;
  t.file_system.AddDir("/files");
  t.file_system.AddFile("/files/FILES.DAT", "");
  RecordFile database(t.dos, kFileListRecordSize);
  ASSERT_EQ(database.Open("/FILES/FILES.DAT"), kDosOk);
  FilingBatch batch(t.door, t.dos, database, t.line_wait);
  ASSERT_TRUE(batch.Begin().has_value());
  FossilSend(t.door, 'a');
  EXPECT_TRUE(batch.Held());  // the line had room: no wait, the lock kept
  t.line.transmit_room = false;
  FossilSend(t.door, 'b');
  EXPECT_FALSE(batch.Held());
  EXPECT_EQ(t.file_system.Count("Unlock"), 1);
  EXPECT_EQ(t.line.sent, "ab");
}

}  // namespace
