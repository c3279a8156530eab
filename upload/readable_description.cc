#include "upload/readable_description.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "upload/description_member.h"
#include "upload/escape_sequence.h"

namespace {

constexpr char kEndOfFile = 0x1A;
constexpr char kEscape = 0x1B;
constexpr size_t kField = Str<78>::kCapacity;

bool LetterOrDigit(char c) {
  const auto byte = static_cast<uint8_t>(c);
  // Code page 437's accented letters (80h-A5h) and Greek letters (E0h-EBh) count too.
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= 'a' && byte <= 'z') || (byte >= 0x80 && byte <= 0xA5) ||
         (byte >= 0xE0 && byte <= 0xEB);
}

// word with each run of three or more of one symbol folded to one.
std::string Folded(std::string_view word) {
  std::string folded;
  for (size_t at = 0; at < word.size();) {
    size_t run = 1;
    while (at + run < word.size() && word[at + run] == word[at]) ++run;
    const bool symbol = !LetterOrDigit(word[at]);
    folded.append(symbol && run >= 3 ? 1 : run, word[at]);
    at += run;
  }
  return folded;
}

// The line's words, each cleaned; a word may clean to nothing, or to several.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    const size_t start = line.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    size_t end = line.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = line.size();
    // Never longer than the field, so cleaning cuts nothing the cut below needs.
    for (size_t piece = start; piece < end; piece += kField) {
      const Str<78> clean =
          DescriptionFromMember(line.substr(piece, std::min(kField, end - piece)));
      std::string_view rest = clean.view();
      while (!rest.empty()) {
        const size_t space = rest.find(' ');
        if (space != 0) words.emplace_back(rest.substr(0, space));
        if (space == std::string_view::npos) break;
        rest.remove_prefix(space + 1);
      }
    }
    at = end;
  }
  return words;
}

bool HoldsLetterOrDigit(const std::vector<std::string>& words) {
  for (const std::string& word : words)
    for (char c : word)
      if (LetterOrDigit(c)) return true;
  return false;
}

}  // namespace

Str<78> ReadableDescription(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find(kEndOfFile));
  // Escape sequences go whole first: one may hold a space or a line end.
  std::string plain;
  for (size_t at = 0; at < bytes.size();) {
    if (bytes[at] == kEscape) {
      at = EscapeSequenceEnd(bytes, at);
    } else {
      plain += bytes[at++];
    }
  }
  bytes = plain;
  std::string text;
  bool started = false;
  std::vector<std::string> art;  // words of the lines without letters since the last with
  size_t at = 0;
  // Enough words for the field and one more: the cut needs to see where a word ends.
  while (at < bytes.size() && text.size() <= kField) {
    size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = bytes.size();
    const std::vector<std::string> words = Words(bytes.substr(at, end - at));
    at = end + 1;
    // A line without a letter or digit waits for one that has: art at the end is dropped
    // as art at the start is.
    if (!HoldsLetterOrDigit(words)) {
      if (started) art.insert(art.end(), words.begin(), words.end());
      continue;
    }
    started = true;
    for (const std::vector<std::string>* part : {&std::as_const(art), &words}) {
      for (const std::string& word : *part) {
        if (!text.empty()) text += ' ';
        text += Folded(word);
        if (text.size() > kField) break;
      }
    }
    art.clear();
  }
  if (text.size() <= kField) return Str<78>(text);
  // The last word end within the field: a space at kField or before it.
  const size_t space = text.rfind(' ', kField);
  return Str<78>(space == std::string::npos || space == 0 ? text.substr(0, kField)
                                                          : text.substr(0, space));
}
