/*
 * Checks that WriteGather holds back adjoining writes and passes them on joined. The fixture's
 * sink stands in for the real write: it records each call in `made` and returns `fails_with`, so a
 * test sees both what was written and how an error travels back through Add or Flush.
 */
#include "platform/index/write_gather.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Made {
  int64_t offset;
  std::string bytes;
  bool operator==(const Made&) const = default;
};

class WriteGatherTest : public ::testing::Test {
 protected:
  int Add(const std::string& bytes, int64_t offset) {
    return gather.Add(bytes.data(), bytes.size(), offset);
  }
  std::vector<Made> made;
  int fails_with = 0;
  WriteGather gather{[this](const void* bytes, size_t size, int64_t offset) {
    // Copies the bytes and records the call even when it is about to fail, so `made` lists
    // attempts, not successes.
    made.push_back({offset, std::string(static_cast<const char*>(bytes), size)});
    return fails_with;
  }};
};

TEST_F(WriteGatherTest, WritesThatFollowOneAnotherAreMadeAsOne) {
  // Each offset is the previous end: 512 + 4 = 516, 516 + 4096 = 4612, and the last four bytes end
  // at 4616.
  ASSERT_EQ(Add("num.", 512), 0);
  ASSERT_EQ(Add(std::string(4096, 'p'), 516), 0);
  ASSERT_EQ(Add("sum.", 4612), 0);
  EXPECT_TRUE(made.empty());
  EXPECT_EQ(gather.End(), 4616);
  ASSERT_EQ(gather.Flush(), 0);
  EXPECT_EQ(made, (std::vector<Made>{{512, "num." + std::string(4096, 'p') + "sum."}}));
  EXPECT_EQ(gather.End(), 0);
  ASSERT_EQ(gather.Flush(), 0);
  EXPECT_EQ(made.size(), 1u) << "nothing left to make";
}

TEST_F(WriteGatherTest, AWriteElsewhereMakesTheKeptOnesFirst) {
  ASSERT_EQ(Add("tail", 100), 0);
  ASSERT_EQ(Add("head", 0), 0);  // SQLite's journal header, written over at the start
  EXPECT_EQ(made, (std::vector<Made>{{100, "tail"}}));
  ASSERT_EQ(gather.Flush(), 0);
  EXPECT_EQ(made, (std::vector<Made>{{100, "tail"}, {0, "head"}}));
}

TEST_F(WriteGatherTest, ManyBytesAreMadeInWritesSQLiteTakes) {
  const std::string page(4104, 'j');
  int64_t offset = 0;
  // Stops after the Add that causes the first write; `offset` still counts that page, so it equals
  // the total handed in.
  while (made.empty()) {
    ASSERT_EQ(Add(page, offset), 0);
    offset += static_cast<int64_t>(page.size());
  }
  ASSERT_EQ(gather.Flush(), 0);
  int64_t reached = 0;
  for (const Made& m : made) {
    EXPECT_EQ(m.offset, reached);
    EXPECT_LE(m.bytes.size(), WriteGather::kMaxWrite);
    reached += static_cast<int64_t>(m.bytes.size());
  }
  EXPECT_EQ(reached, offset) << "every byte, once, in order";
  // Holds only if no write was made before kMaxKept bytes had been added.
  EXPECT_GE(static_cast<size_t>(reached), WriteGather::kMaxKept);
}

// The failure is the answer to the write that made the kept ones, or to the flush (a
// sync): SQLite then rolls the transaction back.
TEST_F(WriteGatherTest, AFailedWriteIsAnsweredAndNothingKept) {
  fails_with = 778;  // SQLITE_IOERR_WRITE
  ASSERT_EQ(Add("kept", 0), 0);
  // The kept bytes end at 4, so offset 50 forces them out; End() of 0 then shows that neither text
  // stayed.
  EXPECT_EQ(Add("elsewhere", 50), 778);
  EXPECT_EQ(gather.End(), 0);
  ASSERT_EQ(Add("kept", 0), 0);
  EXPECT_EQ(gather.Flush(), 778);
  EXPECT_EQ(gather.End(), 0);
  // Drops the failed attempts, so the last check sees only a retry.
  made.clear();
  fails_with = 0;
  EXPECT_EQ(gather.Flush(), 0);
  EXPECT_TRUE(made.empty());
}

}  // namespace
