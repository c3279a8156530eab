/*
 * Checks that a user record can be read, credited with uploads and written back without disturbing
 * its other bytes. The tests start from a patterned record, change known offsets, and compare
 * decoded fields or the whole encoded array. The upload credit occupies a six-byte real at 452 to
 * 457 and a 16-bit count at 474 and 475.
 */
#include "records/user_record.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

// Neighbouring bytes differ by 7, so a field moved by one byte shows up. The name then gets a
// valid length byte of 10, because the pattern would otherwise supply both its length and its
// text.
std::array<uint8_t, kUserRecordSize> PatternRecord() {
  std::array<uint8_t, kUserRecordSize> bytes{};
  for (int i = 0; i < kUserRecordSize; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  const char name[] = "JOHN SMITH";
  bytes[0] = 10;
  std::memcpy(&bytes[1], name, 10);
  return bytes;
}

TEST(UserRecordTest, DecodesTheFieldsAtTheirOffsets) {
  auto bytes = PatternRecord();
  const uint8_t kilobytes[6] = {0x82, 0, 0, 0, 0, 0x40};  // 3.0
  std::memcpy(&bytes[452], kilobytes, 6);
  // The count is stored low byte first: 0x34, 0x12 reads as 0x1234.
  bytes[474] = 0x34;
  bytes[475] = 0x12;
  bytes[513] = 0x01;
  bytes[514] = 0x40;
  bytes[515] = 0x80;
  UserRecord r = DecodeUserRecord(bytes.data());
  EXPECT_EQ(r.UserName, "JOHN SMITH");
  EXPECT_EQ(r.UploadKilobytes, Real6FromInteger(3));
  EXPECT_EQ(r.UploadCount, 0x1234);
  EXPECT_EQ(r.UserFlags, (std::array<uint8_t, 3>{0x01, 0x40, 0x80}));
  EXPECT_TRUE(HeldForValidation(r));
}

TEST(UserRecordTest, ValidationIsBitSixOfByte514Only) {
  auto bytes = PatternRecord();
  bytes[513] = 0xFF;
  // 0xBF is every bit except 0x40, and the bytes on both sides are full, so a check of the wrong
  // bit or byte would return true.
  bytes[514] = 0xBF;
  bytes[515] = 0xFF;
  EXPECT_FALSE(HeldForValidation(DecodeUserRecord(bytes.data())));
  bytes[514] = 0x40;
  EXPECT_TRUE(HeldForValidation(DecodeUserRecord(bytes.data())));
}

TEST(UserRecordTest, EncodingAnUnchangedRecordGivesItsBytesBack) {
  auto bytes = PatternRecord();
  // The output starts as zeros, so bytes without a named field can match only if the decoded
  // record carries them along.
  std::array<uint8_t, kUserRecordSize> out{};
  EncodeUserRecord(DecodeUserRecord(bytes.data()), out.data());
  EXPECT_EQ(out, bytes);
}

TEST(UserRecordTest, EncodingChangesOnlyTheCreditFields) {
  auto bytes = PatternRecord();
  UserRecord r = DecodeUserRecord(bytes.data());
  r.UploadKilobytes = Real6FromInteger(39063);
  r.UploadCount = 0xBEEF;
  std::array<uint8_t, kUserRecordSize> out{};
  EncodeUserRecord(r, out.data());
  for (int i = 0; i < kUserRecordSize; ++i) {
    // Skips the real and the count; every other byte must match the input.
    if ((i >= 452 && i < 458) || i == 474 || i == 475) continue;
    ASSERT_EQ(out[i], bytes[i]) << "byte " << i;
  }
  EXPECT_EQ(Real6::DecodeFrom(&out[452]), Real6FromInteger(39063));
  EXPECT_EQ(out[474], 0xEF);
  EXPECT_EQ(out[475], 0xBE);
}

TEST(UserRecordTest, ACreditAddsToTheCountersAndTouchesNoOtherByte) {
  struct Case {
    int64_t kilobytes_before;
    uint16_t count_before;
    int64_t kilobytes;
    int32_t files;
    int64_t kilobytes_after;
    uint16_t count_after;
  };
  // In the last row 0xFFFE + 3 is 65537, which leaves 1 in 16 bits, while the kilobytes go on
  // growing normally. The second row credits files with no kilobytes.
  const Case cases[] = {
      {10, 4, 2, 1, 12, 5},
      {0, 0, 0, 3, 0, 3},
      {1000000, 0xFFFE, 5, 3, 1000005, 1},  // the count wraps at 16 bits
  };
  for (const Case& c : cases) {
    auto bytes = PatternRecord();
    Real6FromInteger(c.kilobytes_before).EncodeTo(&bytes[kUploadKilobytesAt]);
    bytes[kUploadCountAt] = static_cast<uint8_t>(c.count_before & 0xFF);
    bytes[kUploadCountAt + 1] = static_cast<uint8_t>(c.count_before >> 8);
    // The copy is taken after the starting counters are stored, so bytes remains the untouched
    // reference for the comparison below.
    auto credited = bytes;
    AddUploadCredit(credited.data(), c.kilobytes, c.files);
    UserRecord r = DecodeUserRecord(credited.data());
    EXPECT_EQ(RoundReal6(r.UploadKilobytes), c.kilobytes_after);
    EXPECT_EQ(r.UploadCount, c.count_after);
    for (int i = 0; i < kUserRecordSize; ++i) {
      if ((i >= 452 && i < 458) || i == 474 || i == 475) continue;
      ASSERT_EQ(credited[i], bytes[i]) << "byte " << i;
    }
  }
}

}  // namespace
