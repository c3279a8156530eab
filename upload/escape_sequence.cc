#include "upload/escape_sequence.h"

#include <cstdint>

namespace {

constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kBell = 0x07;

bool Within(uint8_t c, uint8_t low, uint8_t high) { return c >= low && c <= high; }

uint8_t At(std::string_view bytes, size_t at) { return static_cast<uint8_t>(bytes[at]); }

// The string after its introducer at `at`: to its BEL or ST, or the introducer alone.
size_t StringEnd(std::string_view bytes, size_t at) {
  for (size_t next = at + 1; next < bytes.size(); ++next) {
    if (At(bytes, next) == kBell) return next + 1;
    if (At(bytes, next) == kEscape && next + 1 < bytes.size() && bytes[next + 1] == '\\')
      return next + 2;
  }
  return at + 1;
}

}  // namespace

size_t EscapeSequenceEnd(std::string_view bytes, size_t at) {
  size_t next = at + 1;
  if (next >= bytes.size()) return next;
  const uint8_t kind = At(bytes, next);
  if (kind == '[') {
    // Parameters and intermediates, then one final byte.
    ++next;
    while (next < bytes.size() && Within(At(bytes, next), 0x20, 0x3F)) ++next;
    if (next < bytes.size() && Within(At(bytes, next), 0x40, 0x7E)) ++next;
    return next;
  }
  if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_')
    return StringEnd(bytes, next);
  if (Within(kind, 0x21, 0x2F)) {
    // Intermediates, then a final byte: ESC ( B chooses a character set. (An ESC before a
    // space is taken for a stray one, as in text typed with it by mistake.)
    while (next < bytes.size() && Within(At(bytes, next), 0x20, 0x2F)) ++next;
    if (next < bytes.size() && Within(At(bytes, next), 0x30, 0x7E)) ++next;
    return next;
  }
  if (Within(kind, 0x30, 0x7E)) return next + 1;
  return next;
}
