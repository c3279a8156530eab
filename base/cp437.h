// Code page 437, the character set of the screen cells, and Unicode.
#pragma once

#include <cstdint>
#include <string_view>

// The Unicode character a cell byte shows; 00h shows as a space, the other control
// codes as their glyphs (01h is a smiling face, 7Fh a house).
char32_t Cp437ToUnicode(uint8_t byte);
// The same as UTF-8, 1 to 3 bytes.
std::string_view Cp437ToUtf8(uint8_t byte);
// The byte for a character typed as Unicode; false when code page 437 has none. Only
// 20h-7Eh and 80h-FFh are taken: control glyphs are not typed.
bool UnicodeToCp437(char32_t character, uint8_t& byte);
