// DOS name rules: legal characters, device names, aliases and wildcard patterns.
#include "platform/dos/dos_name.h"

#include <array>
#include <cstdint>

#include "base/cp437.h"

namespace {

// Every name in a directory of 100,000 files is tested: a table, not a search.
constexpr std::array<bool, 256> kDosNameChars = [] {
  std::array<bool, 256> table{};
  // Offsetting c from 'A' to 'a' marks both cases in one pass, so callers can test a name before
  // it is put in upper case.
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = table[c - 'A' + 'a'] = true;
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  for (char c : std::string_view("!#$%&'()-@^_`{}~")) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

}  // namespace

bool IsDosNameChar(unsigned char c) { return kDosNameChars[c]; }

namespace {

bool IsDeviceName(std::string_view base) {
  // Every name of 100,000 is tested: most have no device's length.
  if (base.size() != 3 && base.size() != 4 && base.size() != 6) return false;
  static constexpr std::string_view kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                                  "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  for (std::string_view device : kDevices) {
    if (device.size() != base.size()) continue;
    bool same = true;
    for (size_t i = 0; same && i < base.size(); ++i) {
      // Only base is raised, since the device list is already in upper case.
      same = UpperAsciiChar(base[i]) == device[i];
    }
    if (same) return true;
  }
  return false;
}

// The plain letter that DOS upper-cases a letter of code page 437 to in a name (e with
// an acute or a grave accent is E), or 0 for a character that has none: aliases stay plain ASCII,
// as the host name they become must stay valid on the host.
char PlainLetter(char32_t c) {
  struct Letters {
    char32_t first, last;
    const char* plain;  // one letter for each of first to last
  };
  static constexpr Letters kLatin1[] = {
      {0xC0, 0xC5, "AAAAAA"}, {0xC7, 0xCF, "CEEEEIIII"}, {0xD1, 0xD6, "NOOOOO"},
      {0xD9, 0xDD, "UUUUY"},  {0xE0, 0xE5, "AAAAAA"},    {0xE7, 0xEF, "CEEEEIIII"},
      {0xF1, 0xF6, "NOOOOO"}, {0xF9, 0xFD, "UUUUY"},     {0xFF, 0xFF, "Y"},
  };
  uint8_t byte;
  if (!UnicodeToCp437(c, byte)) return 0;  // only the letters code page 437 has
  for (const Letters& letters : kLatin1) {
    if (c >= letters.first && c <= letters.last) return letters.plain[c - letters.first];
  }
  return 0;
}

// The length of the UTF-8 sequence at the start of text and its character; 1 and 0 for
// a byte that starts none.
size_t Utf8Character(std::string_view text, char32_t* c) {
  const auto first = static_cast<unsigned char>(text[0]);
  const size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC2 ? 2 : 0;
  *c = 0;
  if (length == 0 || first > 0xF4 || text.size() < length) return 1;
  char32_t value = first & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 1;
    value = (value << 6) | (next & 0x3F);
  }
  *c = value;
  return length;
}

// Upper case, spaces and dots left out; a letter of code page 437 as its plain DOS
// letter, any other character that DOS does not take as "_" (one for each character, or
// for each byte that is no UTF-8).
std::string AliasPiece(std::string_view text) {
  std::string piece;
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text[0]);
    if (c < 0x80) {
      text.remove_prefix(1);
      if (c == ' ' || c == '.') continue;
      piece += IsDosNameChar(c) ? static_cast<char>(c) : '_';
      continue;
    }
    char32_t character;
    text.remove_prefix(Utf8Character(text, &character));
    const char plain = PlainLetter(character);
    piece += plain != 0 ? plain : '_';
  }
  return UpperAscii(piece);
}

}  // namespace

bool IsDosName(std::string_view host_name) {
  if (host_name.size() > 12) return false;  // 8, the dot and 3
  size_t dot = std::string_view::npos;
  for (size_t i = 0; i < host_name.size(); ++i) {
    if (host_name[i] != '.') {
      if (!IsDosNameChar(static_cast<unsigned char>(host_name[i]))) return false;
    } else if (dot == std::string_view::npos) {
      dot = i;
    } else {
      return false;  // a second dot
    }
  }
  const bool dotted = dot != std::string_view::npos;
  const size_t base = dotted ? dot : host_name.size();
  const size_t extension = dotted ? host_name.size() - dot - 1 : 0;
  // Refuses ".TXT" (no base) and "NAME." (a dot with nothing after it).
  if (base == 0 || base > 8 || (dotted && (extension == 0 || extension > 3))) return false;
  // The extension is not passed on, so "con.txt" is refused just as "con" is.
  return !IsDeviceName(host_name.substr(0, base));
}

std::string AliasCandidate(std::string_view host_name, int n) {
  // Leading dots are skipped so that ".profile" gives PROFIL~1 rather than an extension with no
  // base. For a name of dots alone the search gives npos, which min turns into an empty stem.
  std::string_view stem =
      host_name.substr(std::min(host_name.find_first_not_of('.'), host_name.size()));
  // The last dot splits the name, and AliasPiece drops the earlier ones: "a.tar.gz" gives
  // ATAR~1.GZ.
  size_t dot = stem.rfind('.');
  std::string base = AliasPiece(stem.substr(0, dot));
  std::string extension =
      dot == std::string_view::npos ? std::string() : AliasPiece(stem.substr(dot + 1));
  if (base.empty()) base.assign(1, '_');  // assign: works round a false -Wrestrict
  std::string tail = std::to_string(n);
  // Base, "~" and number together fill at most 8 characters: n = 12 leaves 7 - 2 = 5 for the base.
  std::string alias = base.substr(0, 7 - tail.size());
  alias.append(1, '~').append(tail);
  if (!extension.empty()) alias.append(1, '.').append(extension, 0, 3);
  return alias;
}

bool HasWildcards(std::string_view name) {
  return name.find('*') != std::string_view::npos || name.find('?') != std::string_view::npos;
}

namespace {

// Fills a field from text: "*" turns the rest of the field into "?".
void FillField(std::string_view text, char* field, size_t size) {
  // Blanks go in first, so short names and short patterns are padded alike and compare equal.
  for (size_t i = 0; i < size; ++i) field[i] = ' ';
  for (size_t i = 0; i < size && i < text.size(); ++i) {
    if (text[i] == '*') {
      for (size_t j = i; j < size; ++j) field[j] = '?';
      return;
    }
    field[i] = text[i];
  }
}

std::array<char, 11> Fields(std::string_view name) {
  std::array<char, 11> fields;
  // Split at the first dot like other names, both of these would come out as eleven blanks.
  if (name == "." || name == "..") {
    FillField(name, fields.data(), 8);
    FillField("", fields.data() + 8, 3);
    return fields;
  }
  size_t dot = name.find('.');
  FillField(name.substr(0, dot), fields.data(), 8);
  std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  FillField(extension.substr(0, extension.find('.')), fields.data() + 8, 3);
  return fields;
}

}  // namespace

DosPattern MakeDosPattern(std::string_view pattern) {
  return DosPattern{Fields(UpperAscii(pattern))};
}

bool MatchesDosPattern(const DosPattern& pattern, std::string_view name) {
  std::array<char, 11> fields = Fields(name);
  for (size_t i = 0; i < fields.size(); ++i) {
    // "*.*" becomes eleven "?" and so matches "README" too, while "*" leaves the extension blank
    // and matches only names without one.
    if (pattern.fields[i] != '?' && pattern.fields[i] != fields[i]) return false;
  }
  return true;
}

bool HasAliasForm(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  // The last tilde counts, so "A~B~1" has the form; "~1" and "A~" do not.
  size_t tilde = stem.rfind('~');
  if (tilde == std::string_view::npos || tilde == 0 || tilde + 1 == stem.size()) return false;
  for (char c : stem.substr(tilde + 1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}
