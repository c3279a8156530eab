/*
 * Checks that Crc32 can be fed its own result to carry on: 4 bytes then 5 give the same sum as all
 * 9 at once.
 */
#include "platform/archive/crc32.h"

#include <gtest/gtest.h>

#include <string>

TEST(Crc32Test, MatchesTheCheckValueInOneBlockOrMany) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc32(0, check.data(), check.size()), 0xCBF43926u);
  EXPECT_EQ(Crc32(Crc32(0, check.data(), 4), check.data() + 4, 5), 0xCBF43926u);
  EXPECT_EQ(Crc32(0, "", 0), 0u);
  const std::string zeros(1000, '\0');
  uint32_t bytewise = 0;
  for (char c : zeros) bytewise = Crc32(bytewise, &c, 1);
  EXPECT_EQ(Crc32(0, zeros.data(), zeros.size()), bytewise);
}
