/*
 * Turns a description of unknown encoding into one tidy code page 437 line. A strict UTF-8
 * decoding decides the route: success maps the characters one by one, failure keeps the bytes, and
 * both results then go through the same squeezing of blanks and the cut.
 */
#include "upload/collection_text.h"

#include <cstdint>
#include <optional>
#include <string>

#include "base/cp437.h"

namespace {

// The text's characters when it is UTF-8 with at least one character above ASCII;
// nothing when it is plain ASCII or no UTF-8 (then it is code page 437 as it stands).
std::optional<std::u32string> Utf8Characters(std::string_view bytes) {
  std::u32string characters;
  bool wide = false;
  for (size_t n = 0; n < bytes.size();) {
    const auto lead = static_cast<uint8_t>(bytes[n]);
    int more = 0;
    char32_t c = lead;
    if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3, c = lead & 0x07;
    } else if (lead >= 0xE0) {
      more = lead <= 0xEF ? 2 : -1, c = lead & 0x0F;
    } else if (lead >= 0xC2) {
      // For the bytes C3 A9 the lead gives 3, and the next byte makes it 3 * 64 + 0x29 = 0xE9.
      // Leads C0 and C1 fall to the refusal below, as they could only begin overlong forms.
      more = 1, c = lead & 0x1F;
    } else if (lead >= 0x80) {
      more = -1;
    }
    if (more < 0) return std::nullopt;
    for (int k = 1; k <= more; ++k) {
      if (n + k >= bytes.size()) return std::nullopt;
      const auto next = static_cast<uint8_t>(bytes[n + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms and surrogates are no UTF-8.
    if ((more == 2 && c < 0x800) || (more == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF)) {
      return std::nullopt;
    }
    wide = wide || more > 0;
    characters += c;
    n += 1 + more;
  }
  if (!wide) return std::nullopt;
  return characters;
}

}  // namespace

Str<78> CollectionText(std::string_view bytes) {
  std::string cp437;
  if (std::optional<std::u32string> characters = Utf8Characters(bytes)) {
    for (char32_t c : *characters) {
      uint8_t byte = '?';
      if (c < 0x20 || c == 0x7F) {
        byte = ' ';
      } else if (!UnicodeToCp437(c, byte)) {
        byte = '?';
      }
      cp437 += static_cast<char>(byte);
    }
  } else {
    for (char c : bytes) {
      const auto byte = static_cast<uint8_t>(c);
      cp437 += byte < 0x20 || byte == 0x7F ? ' ' : c;
    }
  }
  std::string line;
  for (char c : cp437) {
    // The test for an empty line drops leading blanks as well as repeated ones.
    if (c == ' ' && (line.empty() || line.back() == ' ')) continue;
    line += c;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  // One byte is one character by now, so the cut cannot split any; coming after the squeezing, it
  // spends none of the 78 on dropped blanks.
  return Str<78>(std::string_view(line).substr(0, 78));
}
