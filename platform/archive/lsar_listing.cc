// A small JSON reader, enough for the listing: nested objects and arrays to a bounded
// depth, strings with their escapes, numbers, true, false and null.
#include "platform/archive/lsar_listing.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

// Bounds the recursion in Skip: a value nested deeper fails the parse instead of using up the
// stack.
constexpr int kMaxDepth = 16;

// A cursor over text that only moves forward. A false from Take is an ordinary answer, but one
// from String, Word or Skip makes the callers give up the listing, since at may then stand inside
// a value.
struct Parser {
  std::string_view text;
  size_t at = 0;
  bool bad = false;

  void Space() {
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t'))
      ++at;
  }
  bool Take(char c) {
    Space();
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  char Peek() {
    Space();
    return at < text.size() ? text[at] : '\0';
  }

  // The code is split into six-bit groups behind a lead byte that tells the length: U+00E9 gives
  // 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
  static void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool Hex4(uint32_t* code) {
    if (at + 4 > text.size()) return false;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text[at++];
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    *code = value;
    return true;
  }

  // Appends to *out without clearing it, so a caller that wants this string alone passes an empty
  // one. Text that ends before the closing quote is a failure.
  bool String(std::string* out) {
    if (!Take('"')) return false;
    while (at < text.size()) {
      const char c = text[at++];
      if (c == '"') return true;
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (at >= text.size()) return false;
      const char e = text[at++];
      switch (e) {
        case 'n':
          *out += '\n';
          break;
        case 'r':
          *out += '\r';
          break;
        case 't':
          *out += '\t';
          break;
        case 'b':
          *out += '\b';
          break;
        case 'f':
          *out += '\f';
          break;
        case 'u': {
          uint32_t code = 0;
          if (!Hex4(&code)) return false;
          if (code >= 0xD800 && code < 0xDC00 && at + 6 <= text.size() && text[at] == '\\' &&
              text[at + 1] == 'u') {
            at += 2;
            uint32_t low = 0;
            if (!Hex4(&low) || low < 0xDC00 || low >= 0xE000) return false;
            // Joins the two surrogate halves: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(*out, code);
          break;
        }
        default:
          *out += e;
          break;  // '"', '\\', '/'
      }
    }
    return false;
  }

  // A number, true, false or null: its text.
  bool Word(std::string* out) {
    Space();
    const size_t start = at;
    while (at < text.size() && text[at] != ',' && text[at] != '}' && text[at] != ']' &&
           text[at] != ' ' && text[at] != '\n' && text[at] != '\r' && text[at] != '\t')
      ++at;
    *out = std::string(text.substr(start, at - start));
    // An empty word fails, which is how Skip refuses a missing value, as in "[1,]" or at the end
    // of the text.
    return at > start;
  }

  // Any value, skipped.
  bool Skip(int depth) {
    if (depth > kMaxDepth) return false;
    const char c = Peek();
    std::string ignored;
    if (c == '"') return String(&ignored);
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++at;
      if (Take(close)) return true;
      do {
        if (c == '{' && (!String(&ignored) || !Take(':'))) return false;
        if (!Skip(depth + 1)) return false;
      } while (Take(','));
      return Take(close);
    }
    return Word(&ignored);
  }
};

bool Truth(const std::string& word) {
  return word == "true" || (!word.empty() && word != "0" && word != "false" && word != "null");
}

// Takes only a whole decimal integer: "12.5" stops at the point and "null" has no digits, so both
// fail. errno is cleared first because strtoll sets it on overflow but does not reset it on
// success.
bool Number(const std::string& word, int64_t* value) {
  char* end = nullptr;
  errno = 0;
  *value = std::strtoll(word.c_str(), &end, 10);
  return end != word.c_str() && *end == '\0' && errno == 0;
}

// Keys may come in any order, and unknown ones are skipped. A false return can leave the member
// half filled; ParseLsarListing then drops the whole listing.
bool Member(Parser& p, LsarMember* member) {
  if (!p.Take('{')) return false;
  if (p.Take('}')) return true;
  do {
    std::string key;
    if (!p.String(&key) || !p.Take(':')) return false;
    std::string text;
    int64_t number = 0;
    if (key == "XADFileName") {
      if (p.Peek() != '"' || !p.String(&member->name)) return false;
    } else if (key == "XADLastModificationDate" || key == "XADCompressionName" ||
               key == "lsarTestResult") {
      if (p.Peek() != '"' || !p.String(&text)) return false;
      if (key == "XADLastModificationDate") {
        // A date of another form becomes 0 and does not fail the listing, whereas a malformed
        // number below does.
        member->modified = LsarDate(text);
      } else if (key == "XADCompressionName") {
        member->stored = text == "None";
      } else {
        member->test_result = std::move(text);
      }
    } else if (key == "XADIsDirectory" || key == "XADIsLink" || key == "XADIsEncrypted") {
      if (!p.Word(&text)) return false;
      (key == "XADIsDirectory" ? member->directory
       : key == "XADIsLink"    ? member->link
                               : member->encrypted) = Truth(text);
    } else if (key == "XADIndex" || key == "XADFileSize" || key == "XADDataOffset" ||
               key == "XADDataLength" || key == "ARJCRC32" || key == "ZipCRC32" ||
               key == "ARJMethod") {
      if (!p.Word(&text) || !Number(text, &number)) return false;
      if (key == "XADIndex") {
        member->index = number;
      } else if (key == "XADFileSize") {
        member->size = number < 0 ? 0 : static_cast<uint64_t>(number);
      } else if (key == "XADDataOffset") {
        member->data_offset = number;
      } else if (key == "XADDataLength") {
        member->data_length = number;
      } else if (key == "ARJMethod") {
        member->arj_method = number >= 0 && number <= 9 ? static_cast<int>(number) : -1;
      } else {
        // Printed as a signed 32-bit number as often as not.
        member->has_crc32 = number >= INT32_MIN && number <= UINT32_MAX;
        // The conversion keeps the low 32 bits, so -559038737 and 3735928559 both give 0xDEADBEEF.
        member->crc32 = static_cast<uint32_t>(static_cast<uint64_t>(number));
      }
    } else if (!p.Skip(2)) {
      return false;
    }
  } while (p.Take(','));
  return p.Take('}');
}

// Days from 1 January 1970 to the date (the proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  // January and February count as months 10 and 11 of the year before, which puts the leap day at
  // the end of the year.
  year -= month <= 2 ? 1 : 0;
  // Division truncates toward zero, so a negative year is lowered by 399 first to round down: year
  // -1, from January of year 0, falls in era -1 and not 0.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t of_era = year - era * 400;
  const int64_t of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t of_cycle = of_era * 365 + of_era / 4 - of_era / 100 + of_year;
  // 400 years have 146097 days, and 719468 moves the zero to 1970. For 1 January 1970 the year is
  // 1969, era 4, of_era 369, of_year 306 and of_cycle 135080; 4 * 146097 + 135080 - 719468 is 0.
  return era * 146097 + of_cycle - 719468;
}

}  // namespace

// The length is checked before any character is looked at, so the fixed positions used below all
// lie within text.
int64_t LsarDate(std::string_view text) {
  // "YYYY-MM-DD HH:MM:SS +HHMM"
  if (text.size() != 25 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':' || text[19] != ' ' || (text[20] != '+' && text[20] != '-'))
    return 0;
  const auto digits = [&](size_t at, size_t count, int64_t* value) {
    *value = 0;
    for (size_t i = at; i < at + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      *value = *value * 10 + (text[i] - '0');
    }
    return true;
  };
  int64_t year, month, day, hour, minute, second, zone_hours, zone_minutes;
  if (!digits(0, 4, &year) || !digits(5, 2, &month) || !digits(8, 2, &day) ||
      !digits(11, 2, &hour) || !digits(14, 2, &minute) || !digits(17, 2, &second) ||
      !digits(21, 2, &zone_hours) || !digits(23, 2, &zone_minutes))
    return 0;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return 0;
  // A zone east of UTC is ahead of it, so its offset is subtracted: 01:38:43 +0200 is 23:38:43 UTC
  // on the day before.
  const int64_t zone = (zone_hours * 60 + zone_minutes) * 60 * (text[20] == '-' ? -1 : 1);
  const int64_t seconds =
      DaysFromCivil(year, month, day) * 86'400 + hour * 3600 + minute * 60 + second - zone;
  return seconds > 0 ? seconds : 0;
}

// A syntax error before the closing brace returns a fresh listing, so members parsed ahead of it
// are not handed out.
LsarListing ParseLsarListing(std::string_view json, size_t max_members) {
  LsarListing listing;
  Parser p{json};
  if (!p.Take('{')) return listing;
  bool contents = false;
  if (!p.Take('}')) {
    do {
      std::string key;
      if (!p.String(&key) || !p.Take(':')) return {};
      if (key == "lsarContents") {
        if (!p.Take('[')) return {};
        contents = true;
        if (!p.Take(']')) {
          do {
            LsarMember member;
            // Tested before the member is parsed, so exactly max_members pass: with 2, the start
            // of a third gives too_many.
            if (listing.members.size() >= max_members) {
              LsarListing many;
              many.too_many = true;
              return many;
            }
            if (!Member(p, &member)) return {};
            listing.members.push_back(std::move(member));
          } while (p.Take(','));
          if (!p.Take(']')) return {};
        }
      } else if (key == "lsarError") {
        std::string word;
        if (!p.Word(&word)) return {};
        // Any value but 0 counts as an error, and a later lsarError of 0 does not clear it.
        listing.damaged = listing.damaged || word != "0";
      } else if (!p.Skip(1)) {
        return {};
      }
    } while (p.Take(','));
    if (!p.Take('}')) return {};
  }
  // Set last, after the closing brace; an empty lsarContents array is enough, while an object
  // without that key stays unread.
  listing.read = contents;
  return listing;
}
