// The board's 6-byte real number: byte 0 the exponent biased by 129 (0 means the value
// 0), bytes 1 to 5 a 39-bit fraction, least significant byte first, with the sign in bit
// 7 of byte 5. Value = (-1)^sign * 2^(e - 129) * (1 + f / 2^39). The user file keeps
// the caller's upload kilobytes in this form.
#pragma once

#include <array>
#include <cstdint>

struct Real6 {
  std::array<uint8_t, 6> bytes{};

  static constexpr int kEncodedSize = 6;
  static Real6 DecodeFrom(const uint8_t* in);
  void EncodeTo(uint8_t* out) const;
  bool operator==(const Real6&) const = default;
};

// Exact for magnitudes below 2^40; larger values are rounded to the nearest
// representable one (ties to even).
Real6 Real6FromInteger(int64_t value);

// The nearest whole number, halves away from zero; values beyond the 64-bit range
// saturate.
int64_t RoundReal6(const Real6& value);

// Rounded to the nearest representable value (ties to even): whole numbers whose sum
// stays below 2^39 add exactly. A sum beyond the largest value saturates there.
Real6 operator+(const Real6& a, const Real6& b);
