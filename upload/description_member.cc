#include "upload/description_member.h"

#include <cstdint>

#include "upload/escape_sequence.h"

namespace {

constexpr uint8_t kEndOfFile = 0x1A;
constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kDelete = 0x7F;
constexpr uint8_t kNoBreakSpace = 0xFF;  // code page 437's

bool Spacing(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' ||
         c == kNoBreakSpace;
}

}  // namespace

Str<78> DescriptionFromMember(std::string_view bytes) {
  Str<78> text;
  bool space_due = false;  // a space goes before the next character kept
  for (size_t at = 0; at < bytes.size() && !text.full();) {
    const uint8_t c = static_cast<uint8_t>(bytes[at]);
    if (c == kEndOfFile) break;
    if (c == kEscape) {
      at = EscapeSequenceEnd(bytes, at);
      continue;
    }
    ++at;
    if (Spacing(c)) {
      space_due = !text.empty();
      continue;
    }
    if (c < 0x20 || c == kDelete) continue;
    if (space_due) {
      // A space in the last place would end the text.
      if (text.size() + 1 == Str<78>::kCapacity) break;
      text += ' ';
      space_due = false;
    }
    text += static_cast<char>(c);
  }
  return text;
}
