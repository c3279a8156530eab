#include "records/real6.h"

#include <bit>
#include <limits>

namespace {

constexpr int kBias = 129;
constexpr int kFractionBits = 39;
constexpr uint64_t kHiddenBit = uint64_t{1} << kFractionBits;
constexpr uint64_t kFractionMask = kHiddenBit - 1;
// Extra low bits kept while adding, so the sum is rounded once, correctly.
constexpr int kGuardBits = 20;

// A Real6 taken apart: value = (-1)^negative * mantissa * 2^(exponent - kBias - 39),
// with the hidden bit in the mantissa; exponent 0 means zero.
struct Parts {
  bool negative = false;
  int exponent = 0;
  uint64_t mantissa = 0;
};

Parts Split(const Real6& r) {
  Parts p;
  p.exponent = r.bytes[0];
  if (p.exponent == 0) return p;
  uint64_t fraction = 0;
  for (int i = 5; i >= 1; --i) fraction = (fraction << 8) | r.bytes[i];
  p.negative = (fraction >> kFractionBits) & 1;
  p.mantissa = kHiddenBit | (fraction & kFractionMask);
  return p;
}

Real6 Join(bool negative, int exponent, uint64_t mantissa) {
  Real6 r;
  if (exponent <= 0 || mantissa == 0) return r;  // underflow gives 0
  if (exponent > 255) {
    exponent = 255;
    mantissa = kHiddenBit | kFractionMask;
  }
  uint64_t fraction = (mantissa & kFractionMask) | (uint64_t{negative} << kFractionBits);
  r.bytes[0] = static_cast<uint8_t>(exponent);
  for (int i = 1; i <= 5; ++i) {
    r.bytes[i] = static_cast<uint8_t>(fraction & 0xFF);
    fraction >>= 8;
  }
  return r;
}

// Join for a mantissa just rounded: rounding up can carry it past 40 bits, into the
// exponent.
Real6 JoinRounded(bool negative, int exponent, uint64_t mantissa) {
  if (mantissa > (kHiddenBit | kFractionMask)) {
    mantissa >>= 1;
    ++exponent;
  }
  return Join(negative, exponent, mantissa);
}

// Shifts right, rounding to nearest with ties to even; sticky says bits below value
// were already lost (and were not all zero).
uint64_t ShiftRightRounded(uint64_t value, int shift, bool sticky) {
  if (shift <= 0) return value;
  if (shift >= 64) return 0;
  uint64_t kept = value >> shift;
  uint64_t rest = value & ((uint64_t{1} << shift) - 1);
  uint64_t half = uint64_t{1} << (shift - 1);
  bool above_half = rest > half || (rest == half && sticky);
  if (above_half || (rest == half && (kept & 1))) ++kept;
  return kept;
}

// Normalises a wide mantissa (kGuardBits extra low bits) to 40 bits and rounds it.
Real6 Normalise(bool negative, int exponent, uint64_t wide, bool sticky) {
  if (wide == 0) return Real6{};
  int top = std::bit_width(wide) - 1;
  int target = kFractionBits + kGuardBits;
  if (top > target) {
    int shift = top - target;
    sticky = sticky || (wide & ((uint64_t{1} << shift) - 1)) != 0;
    wide >>= shift;
    exponent += shift;
  } else if (top < target) {
    wide <<= target - top;
    exponent -= target - top;
  }
  uint64_t mantissa = ShiftRightRounded(wide, kGuardBits, sticky);
  return JoinRounded(negative, exponent, mantissa);
}

}  // namespace

Real6 Real6::DecodeFrom(const uint8_t* in) {
  Real6 r;
  for (int i = 0; i < kEncodedSize; ++i) r.bytes[i] = in[i];
  return r;
}

void Real6::EncodeTo(uint8_t* out) const {
  for (int i = 0; i < kEncodedSize; ++i) out[i] = bytes[i];
}

Real6 Real6FromInteger(int64_t value) {
  if (value == 0) return Real6{};
  bool negative = value < 0;
  uint64_t magnitude = negative ? uint64_t{0} - static_cast<uint64_t>(value) : value;
  int top = std::bit_width(magnitude) - 1;
  if (top <= kFractionBits) return Join(negative, top + kBias, magnitude << (kFractionBits - top));
  int shift = top - kFractionBits;
  uint64_t mantissa = ShiftRightRounded(magnitude, shift, false);
  int exponent = top + kBias;
  return JoinRounded(negative, exponent, mantissa);
}

int64_t RoundReal6(const Real6& value) {
  Parts p = Split(value);
  if (p.exponent == 0) return 0;
  // value = mantissa * 2^scale
  int scale = p.exponent - kBias - kFractionBits;
  uint64_t magnitude;
  if (scale >= 0) {
    if (scale + kFractionBits + 1 > 63) {
      return p.negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
    magnitude = p.mantissa << scale;
  } else {
    int shift = -scale;
    if (shift > kFractionBits + 1) return 0;                           // below one half
    magnitude = (p.mantissa + (uint64_t{1} << (shift - 1))) >> shift;  // halves away from 0
  }
  int64_t result = static_cast<int64_t>(magnitude);
  return p.negative ? -result : result;
}

Real6 operator+(const Real6& a, const Real6& b) {
  Parts x = Split(a);
  Parts y = Split(b);
  if (x.exponent == 0) return b;
  if (y.exponent == 0) return a;
  if (y.exponent > x.exponent || (y.exponent == x.exponent && y.mantissa > x.mantissa)) {
    std::swap(x, y);
  }
  // x has the larger magnitude; line y up below it.
  uint64_t wide_x = x.mantissa << kGuardBits;
  uint64_t wide_y = y.mantissa << kGuardBits;
  int distance = x.exponent - y.exponent;
  bool sticky = false;
  if (distance >= 64) {
    sticky = true;
    wide_y = 0;
  } else if (distance > 0) {
    sticky = (wide_y & ((uint64_t{1} << distance) - 1)) != 0;
    wide_y >>= distance;
  }
  if (x.negative == y.negative) return Normalise(x.negative, x.exponent, wide_x + wide_y, sticky);
  // A lost part of y makes the difference a little smaller: borrow it as one low unit.
  uint64_t difference = wide_x - wide_y - (sticky ? 1 : 0);
  return Normalise(x.negative, x.exponent, difference, sticky);
}
