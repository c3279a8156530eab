/*
 * Turns the text of a file list into a map from upper-cased file name to description. The text is
 * cut line by line with views into the caller's buffer, and each line either starts an entry,
 * continues the last one or ends it. The small predicates decide which leading words are columns
 * to drop and which first words can be names. Strings are copied only when stored, so the buffer
 * must outlive just the call.
 */
#include "upload/files_bbs.h"

#include <cctype>

#include "base/ascii.h"

namespace {

std::string_view NextLine(std::string_view& text) {
  // With no newline left, end is npos: substr takes the whole rest and the prefix removal empties
  // text, which ends the caller's loop.
  const size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && Blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view NextWord(std::string_view& text) {
  text = TrimBlanks(text);
  size_t end = 0;
  while (end < text.size() && !Blank(text[end])) ++end;
  std::string_view word = text.substr(0, end);
  text.remove_prefix(end);
  return word;
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    // The cast matters: a high-bit byte in a signed char would be negative, which isdigit does not
    // allow.
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// 123456, 1,234,567, 120K, 1.2M
bool SizeColumn(std::string_view word) {
  if (!word.empty() && (UpperAsciiChar(word.back()) == 'K' || UpperAsciiChar(word.back()) == 'M' ||
                        UpperAsciiChar(word.back()) == 'B')) {
    word.remove_suffix(1);
  }
  std::string digits;
  for (char c : word) {
    if (c != ',' && c != '.') digits += c;
  }
  // AllDigits must come first: for a lone "K" the word is empty by now, and its failure on empty
  // digits keeps front() from being called.
  return AllDigits(digits) && word.front() != ',' && word.front() != '.';
}

// 04-05-92, 04/05/1992, 1992-04-05
bool DateColumn(std::string_view word) {
  int digits = 0, separators = 0;
  for (char c : word) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      ++digits;
    } else if (c == '-' || c == '/' || c == '.') {
      ++separators;
    } else {
      return false;
    }
  }
  // 04-05-92 gives six digits and two separators; 4-5-92 just passes with four.
  return separators == 2 && digits >= 4;
}

// [0], [12]: the count of downloads some boards keep in the list.
bool CountColumn(std::string_view word) {
  return word.size() >= 3 && word.front() == '[' && word.back() == ']' &&
         AllDigits(word.substr(1, word.size() - 2));
}

// A file name of the list: no quotes, no path, a letter, digit or DOS name mark first.
bool FileName(std::string_view word) {
  if (word.empty() || word.size() > 255) return false;
  const auto first = static_cast<unsigned char>(word.front());
  if (!std::isalnum(first) &&
      std::string_view("_$#&@!%()-{}'~^").find(word.front()) == std::string_view::npos) {
    return false;
  }
  if (word.find_first_of("\\/:*?\"<>|") != std::string_view::npos) return false;
  // A rule of dashes or equals signs is a heading's.
  return word.find_first_not_of("-=_") != std::string_view::npos;
}

// The description after the name: the columns before it taken off, in any order.
std::string_view Description(std::string_view rest) {
  for (int columns = 0; columns < 3; ++columns) {
    // Words are taken from a copy, so the first word that is no column stays in the description:
    // "120K 04-05-92 [3] Chess" leaves "Chess".
    std::string_view after = rest;
    std::string_view word = NextWord(after);
    if (!(SizeColumn(word) || DateColumn(word) || CountColumn(word))) break;
    rest = after;
  }
  return TrimBlanks(rest);
}

}  // namespace

std::map<std::string, std::string> ReadFilesBbs(std::string_view text) {
  std::map<std::string, std::string> descriptions;
  // Points into the map, whose elements stay put as others are added; null means continuation
  // lines are dropped.
  std::string* current = nullptr;
  while (!text.empty()) {
    std::string_view line = NextLine(text);
    if (line.empty()) {
      current = nullptr;
      continue;
    }
    const std::string_view trimmed = TrimBlanks(line);
    const bool marked = !trimmed.empty() && (trimmed.front() == '|' || trimmed.front() == '+');
    if (Blank(line.front()) || marked) {
      // A line of blanks alone is skipped without ending the entry, unlike an empty one.
      if (current == nullptr || trimmed.empty()) continue;
      std::string_view more = TrimBlanks(marked ? trimmed.substr(1) : trimmed);
      if (more.empty()) continue;
      if (!current->empty()) *current += ' ';
      *current += more;
      continue;
    }
    std::string_view rest = line;
    const std::string_view name = NextWord(rest);
    current = nullptr;
    if (!FileName(name)) continue;
    auto [entry, added] = descriptions.emplace(UpperAscii(name), std::string(Description(rest)));
    // The first entry of a name wins; a duplicate leaves current null, so its continuation lines
    // are not added to the first.
    if (added) current = &entry->second;
  }
  return descriptions;
}
