/*
 * Checks that Str cuts text to its capacity when assigned, appended to or decoded from bytes.
 */
#include "base/str.h"

#include <gtest/gtest.h>

TEST(StrTest, AssignKeepsFirstCharactersAndEncodesLengthByte) {
  Str<5> s = "abcdefg";
  EXPECT_EQ(s, "abcde");
  uint8_t bytes[Str<5>::kEncodedSize];
  s.EncodeTo(bytes);
  EXPECT_EQ(bytes[0], 5);
  EXPECT_EQ(Str<5>::DecodeFrom(bytes), "abcde");
  s += "xyz";
  EXPECT_EQ(s, "abcde");
}

TEST(StrTest, DecodeCutsAnOversizedLengthByte) {
  // The length byte claims 200 characters, but only three follow.
  uint8_t bytes[4] = {200, 'a', 'b', 'c'};
  EXPECT_EQ(Str<3>::DecodeFrom(bytes), "abc");
}
