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

// A batch lasts as long as a few of its last commit's cost (a commit dear on a network
// file system stays a small share of the run), within its bounds.
struct CommitCase {
  const char* name;
  int64_t commit_ms;
  int64_t batch_ms;  // how long the next batch then lasts
};

class FilingBatchCommitTest : public testing::TestWithParam<CommitCase> {};

TEST_P(FilingBatchCommitTest, LastsAsLongAsItsCommitAsks) {
  DoorFixture t;
  t.file_system.AddDir("/files");
  t.file_system.AddFile("/files/FILES.DAT", "");
  RecordFile database(t.dos, kFileListRecordSize);
  ASSERT_EQ(database.Open("/FILES/FILES.DAT"), kDosOk);
  FilingBatch batch(t.door, t.dos, database, t.line_wait);
  int commits = 0;
  batch.before_unlock = [&] {
    ++commits;
    t.clock.AdvanceMs(GetParam().commit_ms);
  };
  auto run_batch = [&] {
    const int64_t began = t.clock.MonotonicMs();
    EXPECT_TRUE(batch.Begin().has_value());
    while (batch.Held()) {
      t.clock.AdvanceMs(1);
      batch.StepDone();
    }
    return t.clock.MonotonicMs() - began - GetParam().commit_ms;
  };
  EXPECT_EQ(run_batch(), kFilingBatchMs) << "no commit measured yet";
  EXPECT_EQ(run_batch(), GetParam().batch_ms);
  EXPECT_EQ(commits, 2);
}

INSTANTIATE_TEST_SUITE_P(Commits, FilingBatchCommitTest,
                         testing::Values(CommitCase{"Cheap", 1, kFilingBatchMs},
                                         CommitCase{"Dear", 10, 10 * kFilingBatchCommitTimes},
                                         CommitCase{"PastTheLongest", 1000, kFilingBatchLongestMs}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
