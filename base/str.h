// Counted string of capacity N: a length byte and N character bytes, as the board's
// records and the door's texts hold them. Assigning a longer text keeps its first N
// characters. Characters are code page 437 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

template <int N>
class Str {
  static_assert(N >= 1 && N <= 255, "a counted string holds 1 to 255 characters");

 public:
  static constexpr int kCapacity = N;
  static constexpr int kEncodedSize = N + 1;

  Str() = default;
  Str(std::string_view text) { Assign(text); }            // NOLINT: texts convert implicitly
  Str(const char* text) : Str(std::string_view(text)) {}  // NOLINT
  template <int M>
  Str(const Str<M>& other) : Str(other.view()) {}  // NOLINT

  void Assign(std::string_view text) {
    length_ = static_cast<uint8_t>(text.size() < N ? text.size() : N);
    text.copy(chars_.data(), length_);
  }

  std::string_view view() const { return {chars_.data(), length_}; }
  std::string str() const { return std::string(view()); }
  int size() const { return length_; }
  bool empty() const { return length_ == 0; }
  bool full() const { return length_ == N; }
  char operator[](int index) const { return chars_[index]; }  // 0-based

  // Appends what fits; the rest is dropped.
  Str& operator+=(std::string_view text) {
    const size_t added = text.size() < static_cast<size_t>(N - length_) ? text.size() : N - length_;
    std::char_traits<char>::move(chars_.data() + length_, text.data(), added);
    length_ = static_cast<uint8_t>(length_ + added);
    return *this;
  }
  Str& operator+=(char c) {
    if (length_ < N) chars_[length_++] = c;
    return *this;
  }
  void PopBack() {
    if (length_ > 0) --length_;
  }
  void Clear() { length_ = 0; }

  friend bool operator==(const Str& a, std::string_view b) { return a.view() == b; }
  template <int M>
  friend bool operator==(const Str& a, const Str<M>& b) {
    return a.view() == b.view();
  }

  // The on-disk form: N + 1 bytes. Bytes past the length are written as they are held
  // (zero for a fresh string) and ignored on reading.
  void EncodeTo(uint8_t* out) const {
    out[0] = length_;
    for (int i = 0; i < N; ++i) out[1 + i] = static_cast<uint8_t>(chars_[i]);
  }
  static Str DecodeFrom(const uint8_t* in) {
    Str s;
    s.length_ = in[0] < N ? in[0] : N;
    for (int i = 0; i < N; ++i) s.chars_[i] = static_cast<char>(in[1 + i]);
    return s;
  }

 private:
  uint8_t length_ = 0;
  std::array<char, N> chars_{};
};
