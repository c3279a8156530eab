/*
 * Text handling for parameters and messages: case changes, trimming, splitting into words and
 * converting numbers. The word functions all rest on WordStart, use 1-based positions with 0 for
 * "no such word", and treat only the space as a separator. Number parsing reports failure through
 * an empty optional, which TextNumber turns into 0.
 */
#include "upload/text_helpers.h"

#include <cstdint>
#include <string>

namespace {

// Caps the length at 255, so the word functions never look past that character.
int Length(std::string_view text) {
  return static_cast<int>(text.size() < 255 ? text.size() : 255);
}

// 1-based character access over the first 255 characters.
char At(std::string_view text, int position) { return text[position - 1]; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

Text UpperText(std::string_view text) {
  Text result = text;
  std::string chars(result.view());
  for (char& c : chars) c = UpperAsciiChar(c);
  return Text(chars);
}

Text LowerText(std::string_view text) {
  Text result = text;
  std::string chars(result.view());
  for (char& c : chars) c = LowerAsciiChar(c);
  return Text(chars);
}

Text ProperName(std::string_view text) {
  std::string chars(LowerText(text).view());
  bool capitalise = true;
  for (char& c : chars) {
    // Only a letter uses up the pending capital and only a space asks for a new one: "3com"
    // becomes "3Com", while "o'neil" becomes "O'neil".
    if (capitalise && c >= 'a' && c <= 'z') {
      c = UpperAsciiChar(c);
      capitalise = false;
    } else if (!capitalise && c == ' ') {
      capitalise = true;
    }
  }
  return Text(chars);
}

Text TrimChar(Trim where, char c, std::string_view text) {
  Text held(text);
  std::string_view t = held.view();
  if (where == Trim::kEvery) {
    std::string kept;
    for (char ch : t)
      if (ch != c) kept += ch;
    return Text(kept);
  }
  // Each end is skipped only when the other end alone was asked for, so the remaining mode trims
  // both.
  if (where != Trim::kTrailing)
    while (!t.empty() && t.front() == c) t.remove_prefix(1);
  if (where != Trim::kLeading)
    while (!t.empty() && t.back() == c) t.remove_suffix(1);
  return Text(t);
}

int WordStart(int start, int n, std::string_view text) {
  int length = Length(text);
  if (length == 0 || n < 1 || start > length) return 0;
  if (start < 1) start = 1;
  int words = 0;
  // Starting as if between words makes a start inside a word count as that word's beginning: from
  // position 2 of "ab cd", word 1 is at 2 and word 2 at 4.
  bool between_words = true;
  for (int position = start; position <= length; ++position) {
    if (At(text, position) != ' ') {
      if (between_words) {
        between_words = false;
        if (++words == n) return position;
      }
    } else {
      between_words = true;
    }
  }
  return 0;
}

int WordAt(int n, std::string_view text) { return WordStart(1, n, text); }

int WordCount(std::string_view text) {
  int count = 0;
  while (WordAt(count + 1, text) != 0) ++count;
  return count;
}

Text WordRange(std::string_view text, int first, int count) {
  int length = Length(text);
  int start = length == 0 ? 0 : WordAt(first, text);
  if (start == 0) return Text();
  // Finds the word after the range, then steps back over the spaces before it. For word 2 of "one
  // two three", start is 5, the next word is at 9, and end goes from 8 back to 7, giving "two".
  int end = WordStart(start, count + 1, text);
  if (end != 0) {
    --end;
    while (end >= start && At(text, end) == ' ') --end;
  } else {
    // No word follows, so the range runs to the end of the text and keeps its trailing spaces.
    end = length;
  }
  if (end < start) return Text();
  return Text(text.substr(start - 1, end - start + 1));
}

Text NumberText(int64_t value) { return Text(std::to_string(value)); }

std::optional<int16_t> ParseTextNumber(std::string_view text) {
  Text held(text);
  std::string_view t = held.view();
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  bool hex = i < t.size() && t[i] == '$';
  if (hex) ++i;
  // Nothing is left after the spaces, sign and dollar sign, so "", "-" and "$" are not numbers.
  if (i == t.size()) return std::nullopt;
  // Decimal values must fit a signed 32-bit number, hexadecimal ones 32 bits.
  uint64_t limit = hex ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
  uint64_t value = 0;
  for (; i < t.size(); ++i) {
    int digit = hex ? HexDigit(t[i]) : (t[i] >= '0' && t[i] <= '9' ? t[i] - '0' : -1);
    if (digit < 0) return std::nullopt;
    value = value * (hex ? 16 : 10) + digit;
    // Checked after every digit, so value stays within 32 bits before the next multiplication and
    // cannot overflow its 64 bits.
    if (value > limit) return std::nullopt;
  }
  uint32_t bits = static_cast<uint32_t>(value);
  if (negative) bits = 0u - bits;
  // Keeps the low 16 bits instead of refusing larger values: "65537" gives 1 and "40000" gives
  // -25536.
  return static_cast<int16_t>(static_cast<uint16_t>(bits & 0xFFFF));
}

// A result of 0 can mean either a real zero or text that does not parse, such as "12 " with its
// trailing space; ParseTextNumber tells them apart.
int16_t TextNumber(std::string_view text) { return ParseTextNumber(text).value_or(0); }

bool FileExists(Dos& dos, std::string_view name) { return DosFileExists(dos, name); }
