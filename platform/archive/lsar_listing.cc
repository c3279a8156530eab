// A small JSON reader, enough for the listing: nested objects and arrays to a bounded
// depth, strings with their escapes, numbers, true, false and null.
#include "platform/archive/lsar_listing.h"

#include <cstdlib>

namespace {

constexpr int kMaxDepth = 16;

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

bool Member(Parser& p, LsarMember* member) {
  if (!p.Take('{')) return false;
  if (p.Take('}')) return true;
  do {
    std::string key;
    if (!p.String(&key) || !p.Take(':')) return false;
    if (key == "XADFileName") {
      if (p.Peek() != '"' || !p.String(&member->name)) return false;
    } else if (key == "XADIndex" || key == "XADIsDirectory" || key == "XADIsLink" ||
               key == "XADIsEncrypted") {
      std::string word;
      if (!p.Word(&word)) return false;
      if (key == "XADIndex") {
        char* end = nullptr;
        member->index = std::strtoll(word.c_str(), &end, 10);
        if (end == word.c_str() || *end != '\0') return false;
      } else {
        (key == "XADIsDirectory" ? member->directory
         : key == "XADIsLink"    ? member->link
                                 : member->encrypted) = Truth(word);
      }
    } else if (!p.Skip(2)) {
      return false;
    }
  } while (p.Take(','));
  return p.Take('}');
}

}  // namespace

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
        listing.damaged = listing.damaged || word != "0";
      } else if (!p.Skip(1)) {
        return {};
      }
    } while (p.Take(','));
    if (!p.Take('}')) return {};
  }
  listing.read = contents;
  return listing;
}
