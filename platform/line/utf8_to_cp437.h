// A UTF-8 caller's letters in code page 437, the character set of the board's files,
// through the C library's converter (iconv, "IBM437").
#pragma once

#include <cstdint>
#include <string_view>

// The code page 437 byte of one UTF-8 character (two to four bytes); false when code page
// 437 has no such character or the bytes are not one UTF-8 character.
bool Utf8ToCp437(std::string_view character, uint8_t& byte);
