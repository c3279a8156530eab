/*
 * Checks a six-byte floating-point format: encoding integers, rounding back to int64_t, adding,
 * and copying the raw bytes. Byte 0 holds the exponent, where 0x81 means a factor of 1, and the
 * top bit of byte 5 holds the sign. The remaining 39 bits are the fraction, low byte first, behind
 * a leading one that is not stored. Expected values are written as literal bytes or built with
 * Real6FromInteger, so the addition tests lean on the encoding tests.
 */
#include "records/real6.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "tests/support/case_name.h"

namespace {

using Bytes = std::array<uint8_t, 6>;

// Wraps raw bytes without converting them, so a test can state fractions that Real6FromInteger
// cannot produce.
Real6 R(Bytes bytes) { return Real6{bytes}; }

struct IntegerCase {
  const char* name;
  int64_t value;
  Bytes bytes;
};

class Real6FromIntegerTest : public testing::TestWithParam<IntegerCase> {};

// Checks the exact bytes as well as the way back, since an encoder and a rounder with matching
// errors would still agree with each other.
TEST_P(Real6FromIntegerTest, EncodesAndRoundsBack) {
  const IntegerCase& c = GetParam();
  Real6 r = Real6FromInteger(c.value);
  EXPECT_EQ(r.bytes, c.bytes);
  EXPECT_EQ(RoundReal6(r), c.value);
}

// 3 is 1.5 * 2, giving exponent 0x82 and the top fraction bit 0x40; -3 adds the sign bit, making
// 0xC0. 39063 is 0x9897, a 16-bit number, so the exponent is 0x80 + 16 = 0x90 and the leading one
// of 0x98 gives way to the sign, leaving 0x18.
INSTANTIATE_TEST_SUITE_P(
    Table, Real6FromIntegerTest,
    testing::Values(
        IntegerCase{"Zero", 0, {0, 0, 0, 0, 0, 0}}, IntegerCase{"One", 1, {0x81, 0, 0, 0, 0, 0}},
        IntegerCase{"Three", 3, {0x82, 0, 0, 0, 0, 0x40}},
        IntegerCase{"MinusOne", -1, {0x81, 0, 0, 0, 0, 0x80}},
        IntegerCase{"MinusThree", -3, {0x82, 0, 0, 0, 0, 0xC0}},
        IntegerCase{"PowerOfTwo128", 128, {0x88, 0, 0, 0, 0, 0}},
        IntegerCase{"PowerOfTwo1024", 1024, {0x8B, 0, 0, 0, 0, 0}},
        IntegerCase{"SixteenBits39063", 39063, {0x90, 0, 0, 0, 0x97, 0x18}},
        // 2^39 - 1: 39 significant bits.
        IntegerCase{"ThirtyNineBits", (int64_t{1} << 39) - 1, {0xA7, 0xFE, 0xFF, 0xFF, 0xFF, 0x7F}},
        // 2^40 - 1 still fits the 40 significant bits.
        IntegerCase{"FortyBits", (int64_t{1} << 40) - 1, {0xA8, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}}),
    CaseName());

struct RoundCase {
  const char* name;
  Bytes bytes;
  int64_t rounded;
};

class RoundReal6Test : public testing::TestWithParam<RoundCase> {};

TEST_P(RoundReal6Test, RoundsHalvesAwayFromZero) {
  EXPECT_EQ(RoundReal6(R(GetParam().bytes)), GetParam().rounded);
}

// 2.5 is 1.25 * 2, stored as 0x82 with 0x20, and goes to 3, while 2.25 goes to 2. Exponent 0xFF
// means 2^126, far outside int64_t, so the result stops at the limit for its sign. With exponent 0
// the value is zero whatever the other bytes hold.
INSTANTIATE_TEST_SUITE_P(
    Table, RoundReal6Test,
    testing::Values(RoundCase{"Half", {0x80, 0, 0, 0, 0, 0}, 1},
                    RoundCase{"MinusHalf", {0x80, 0, 0, 0, 0, 0x80}, -1},
                    RoundCase{"JustBelowHalf", {0x7F, 0, 0, 0, 0, 0x7F}, 0},
                    RoundCase{"OneAndAHalf", {0x81, 0, 0, 0, 0, 0x40}, 2},
                    RoundCase{"TwoAndAHalf", {0x82, 0, 0, 0, 0, 0x20}, 3},
                    RoundCase{"MinusTwoAndAHalf", {0x82, 0, 0, 0, 0, 0xA0}, -3},
                    RoundCase{"TwoAndAQuarter", {0x82, 0, 0, 0, 0, 0x10}, 2},
                    RoundCase{"TiniestValue", {0x01, 0, 0, 0, 0, 0}, 0},
                    RoundCase{"LargestSaturates", {0xFF, 0, 0, 0, 0, 0}, INT64_MAX},
                    RoundCase{"SmallestSaturates", {0xFF, 0, 0, 0, 0, 0x80}, INT64_MIN},
                    RoundCase{"ExponentZeroIsZero", {0x00, 1, 2, 3, 4, 5}, 0}),
    CaseName());

TEST(Real6Test, DecodeAndEncodeKeepEveryByte) {
  const uint8_t in[6] = {0x93, 0x12, 0x34, 0x56, 0x78, 0x9A};
  Real6 r = Real6::DecodeFrom(in);
  uint8_t out[6] = {};
  r.EncodeTo(out);
  EXPECT_EQ(Bytes(std::to_array(out)), Bytes(std::to_array(in)));
}

struct AddCase {
  const char* name;
  int64_t a;
  int64_t b;
  int64_t sum;
};

class Real6AddTest : public testing::TestWithParam<AddCase> {};

TEST_P(Real6AddTest, AddsWholeNumbersExactly) {
  const AddCase& c = GetParam();
  Real6 sum = Real6FromInteger(c.a) + Real6FromInteger(c.b);
  EXPECT_EQ(RoundReal6(sum), c.sum);
  // Rounding could hide a small leftover fraction, so the sum must also equal the directly encoded
  // total.
  EXPECT_EQ(sum, Real6FromInteger(c.sum));
}

// The cases cover both operand orders, both signs, cancellation to zero and a carry that lengthens
// the number. In the last one two 40-bit values differ by 2, so the leading one has to move down
// 38 places.
INSTANTIATE_TEST_SUITE_P(
    Table, Real6AddTest,
    testing::Values(
        AddCase{"ZeroAndZero", 0, 0, 0}, AddCase{"ZeroAndFive", 0, 5, 5},
        AddCase{"FiveAndZero", 5, 0, 5}, AddCase{"OneAndOne", 1, 1, 2},
        AddCase{"HundredAndTwo", 100, 2, 102}, AddCase{"SmallAndSixteenBits", 12, 39063, 39075},
        AddCase{"ToANegativeSum", 3, -5, -2}, AddCase{"NegativeAndPositive", -5, 3, -2},
        AddCase{"ToZero", 7, -7, 0}, AddCase{"TwoNegatives", -4, -4, -8},
        AddCase{"UpToThirtyNineBits", (int64_t{1} << 39) - 2, 1, (int64_t{1} << 39) - 1},
        AddCase{"TwoThirtyEightBitValues", (int64_t{1} << 38), (int64_t{1} << 38) - 1,
                (int64_t{1} << 39) - 1},
        AddCase{"CarryIntoTheFortiethBit", 1, (int64_t{1} << 39) - 1, int64_t{1} << 39},
        AddCase{"LargeValuesCancel", (int64_t{1} << 39) + 1, -((int64_t{1} << 39) - 1), 2}),
    CaseName());

// Between 2^40 and 2^41 the 40 significant bits step by 2, so an odd integer lies exactly halfway
// between two neighbours.
TEST(Real6Test, AdditionBeyondFortyBitsRoundsToEven) {
  // 2^40 + 1 needs 41 bits: the tie goes to the even mantissa, 2^40.
  Real6 sum = Real6FromInteger(int64_t{1} << 40) + Real6FromInteger(1);
  EXPECT_EQ(RoundReal6(sum), int64_t{1} << 40);
  // 2^40 + 3 ties between 2^40 + 2 and 2^40 + 4: even is 2^40 + 4.
  sum = Real6FromInteger(int64_t{1} << 40) + Real6FromInteger(3);
  EXPECT_EQ(RoundReal6(sum), (int64_t{1} << 40) + 4);
}

// The first operand is 1.25 * 2 = 2.5, from 0x82 and 0x20; the second is 1.5 * 1, from 0x81 and
// 0x40.
TEST(Real6Test, AddsFractionsFromOtherPrograms) {
  // 2.5 + 1.5 = 4; 0.5 + 12 = 12.5, which rounds to 13.
  EXPECT_EQ(R({0x82, 0, 0, 0, 0, 0x20}) + R({0x81, 0, 0, 0, 0, 0x40}), Real6FromInteger(4));
  EXPECT_EQ(RoundReal6(R({0x80, 0, 0, 0, 0, 0}) + Real6FromInteger(12)), 13);
  // A tiny value next to a large one leaves it unchanged.
  EXPECT_EQ(R({0x01, 0, 0, 0, 0, 0}) + Real6FromInteger(1000), Real6FromInteger(1000));
}

}  // namespace
