#include "platform/fs/large_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Small tables come from the heap as usual; large ones on huge-page bounds, where the
// kernel can back them with huge pages. Either holds what is put in it as it grows.
TEST(LargeTable, HoldsItsEntriesSmallOrLarge) {
  for (size_t count : {size_t{10}, size_t{1} << 20}) {
    std::vector<uint64_t, LargeTableAllocator<uint64_t>> table(count);
    for (size_t i = 0; i < count; ++i) table[i] = i * 3;
    table.resize(count * 2 + 1, 7);
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(table[i], i * 3) << count;
    EXPECT_EQ(table.back(), 7u);
    if (count * sizeof(uint64_t) >= (size_t{2} << 20)) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(table.data()) % (size_t{2} << 20), 0u);
    }
  }
}

}  // namespace
