/*
 * Turns a key's text into a typed value and back, with one ReadValue and one ShowValue overload
 * for each type a key can have. The number overloads rest on Number and the lists on Words, while
 * the words for switches and choices are compared in lower case. A reader that refuses leaves its
 * target as it was and returns a message quoting the text, so callers must look at the result
 * before using the value.
 */
#include "config/config_values.h"

#include <charconv>
#include <limits>

#include "base/ascii.h"

namespace {

// Runs of separators count as one, so "a, b,,c" gives a, b and c, and no word is ever empty. The
// words are views into text and must not outlive it.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = text.find_first_not_of(" \t,", at);
    if (start == std::string_view::npos) break;
    // The last word has no separator after it: npos is brought down to the text's size.
    const size_t end = std::min(text.find_first_of(" \t,", start), text.size());
    words.push_back(text.substr(start, end - start));
    at = end;
  }
  return words;
}

// A whole number from 0 on, all of text.
bool Number(std::string_view text, uint64_t& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars takes no sign or leading space for an unsigned type, stops at the first character
  // that is no digit and reports overflow. Hence "-1", "12x" and a number past 64 bits all fail.
  return error == std::errc() && end == text.data() + text.size();
}

std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted += '"';
  quoted += text;
  quoted += '"';
  return quoted;
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAsciiChar(c);
  return lower;
}

}  // namespace

std::string ReadValue(std::string_view text, bool& value) {
  const std::string word = LowerAscii(text);
  if (word == "yes" || word == "on" || word == "true" || word == "1") {
    value = true;
  } else if (word == "no" || word == "off" || word == "false" || word == "0") {
    value = false;
  } else {
    return Quoted(text) + " is not yes or no";
  }
  return {};
}

std::string ReadValue(std::string_view text, int64_t& value) {
  uint64_t number = 0;
  // Read as unsigned first, so a number above the int64_t maximum is refused instead of turning
  // negative in the cast.
  if (!Number(text, number) || number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return Quoted(text) + " is not a whole number from 0 on";
  value = static_cast<int64_t>(number);
  return {};
}

std::string ReadValue(std::string_view text, uint64_t& value) {
  uint64_t unit = 1;
  std::string_view digits = text;
  if (!digits.empty()) {
    switch (UpperAsciiChar(digits.back())) {
      case 'K':
        unit = uint64_t{1} << 10;
        break;
      case 'M':
        unit = uint64_t{1} << 20;
        break;
      case 'G':
        unit = uint64_t{1} << 30;
        break;
      default:
        break;
    }
    // "64K" leaves "64" with a unit of 1024, which makes 65536. A lone "K" leaves nothing, which
    // Number refuses.
    if (unit != 1) digits.remove_suffix(1);
  }
  uint64_t number = 0;
  // Dividing the limit avoids the overflow it tests for: with G the largest number is 17179869183,
  // as one more would make 2 to the 64th.
  if (!Number(digits, number) || number > std::numeric_limits<uint64_t>::max() / unit)
    return Quoted(text) + " is not a size in bytes (a whole number, K, M or G after it)";
  value = number * unit;
  return {};
}

std::string ReadValue(std::string_view text, std::string& value) {
  value = std::string(text);
  return {};
}

std::string ReadValue(std::string_view text, std::vector<std::string>& value) {
  // The new list replaces the old one instead of adding to it, and empty text gives an empty list.
  value.clear();
  for (std::string_view word : Words(text)) value.emplace_back(word);
  return {};
}

std::string ReadValue(std::string_view text, std::vector<int64_t>& value) {
  // Collected aside, so that a bad code late in the list leaves value whole. Giving codes replaces
  // the default ones.
  std::vector<int64_t> codes;
  for (std::string_view word : Words(text)) {
    uint64_t code = 0;
    if (!Number(word, code) || code > 255) return Quoted(word) + " is not an exit code (0 to 255)";
    codes.push_back(static_cast<int64_t>(code));
  }
  value = std::move(codes);
  return {};
}

std::string ReadValue(std::string_view text, RuleOutcome& value) {
  const std::string word = LowerAscii(text);
  if (word == "file") {
    value = RuleOutcome::kFile;
  } else if (word == "hold") {
    value = RuleOutcome::kHold;
  } else if (word == "delete") {
    value = RuleOutcome::kDelete;
  } else {
    return Quoted(text) + " is not file, hold or delete";
  }
  return {};
}

std::string ReadValue(std::string_view text, ScannerKind& value) {
  const std::string word = LowerAscii(text);
  if (word == "auto") {
    value = ScannerKind::kAuto;
  } else if (word == "clamd") {
    value = ScannerKind::kClamd;
  } else if (word == "command") {
    value = ScannerKind::kCommand;
  } else if (word == "none") {
    value = ScannerKind::kNone;
  } else {
    return Quoted(text) + " is not auto, clamd, command or none";
  }
  return {};
}

std::string ReadValue(std::string_view text, PartialCredit& value) {
  const std::string word = LowerAscii(text);
  if (word == "whole") {
    value = PartialCredit::kWhole;
  } else if (word == "new") {
    value = PartialCredit::kNew;
  } else {
    return Quoted(text) + " is not whole or new";
  }
  return {};
}

std::string ShowValue(bool value) { return value ? "yes" : "no"; }
std::string ShowValue(int64_t value) { return std::to_string(value); }

// Takes the largest unit that divides the value evenly, so reading the text again gives the same
// number: 1572864 is no whole number of G or M and shows as 1536K, while 1500 shows in plain
// bytes.
std::string ShowValue(uint64_t value) {
  constexpr const char* kUnits = "GMK";
  for (int shift = 30, unit = 0; shift > 0; shift -= 10, ++unit) {
    const uint64_t size = uint64_t{1} << shift;
    // Zero divides by every unit and would show as 0G without the first test.
    if (value != 0 && value % size == 0) return std::to_string(value / size) + kUnits[unit];
  }
  return std::to_string(value);
}

std::string ShowValue(const std::string& value) { return value; }

// Joined by single spaces, which Words parts again; the words hold no separators when they came
// from ReadValue.
std::string ShowValue(const std::vector<std::string>& value) {
  std::string text;
  for (const std::string& word : value) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}

std::string ShowValue(const std::vector<int64_t>& value) {
  std::string text;
  for (int64_t code : value) {
    if (!text.empty()) text += ' ';
    text += std::to_string(code);
  }
  return text;
}

std::string ShowValue(RuleOutcome value) {
  switch (value) {
    case RuleOutcome::kFile:
      return "file";
    case RuleOutcome::kHold:
      return "hold";
    case RuleOutcome::kDelete:
      return "delete";
  }
  // Reached only by a value that is none of the enumerators. With no default in the switch, a
  // compiler can warn when a new enumerator is left out.
  return "hold";
}

std::string ShowValue(ScannerKind value) {
  switch (value) {
    case ScannerKind::kAuto:
      return "auto";
    case ScannerKind::kClamd:
      return "clamd";
    case ScannerKind::kCommand:
      return "command";
    case ScannerKind::kNone:
      return "none";
  }
  return "auto";
}

std::string ShowValue(PartialCredit value) {
  return value == PartialCredit::kNew ? "new" : "whole";
}
