// ASCII case and the bell. Only a-z and A-Z change case: the letters of code page 437's
// upper half stay as they are.
#pragma once

#include <string>
#include <string_view>

inline constexpr char kBell = 0x07;

constexpr char UpperAsciiChar(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char LowerAsciiChar(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperAsciiChar(c);
  return upper;
}
