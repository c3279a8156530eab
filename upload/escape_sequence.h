// Escape sequences in text that a caller's archive brings (FILE_ID.DIZ): where one ends,
// so that it is dropped whole and leaves none of its bytes in a record.
#pragma once

#include <cstddef>
#include <string_view>

// One past the last byte of the escape sequence whose ESC is at bytes[at]: a control
// sequence (ESC [ parameters, intermediates, final byte), a string (ESC ] an operating
// system command, ESC P, X, ^ or _) ended by BEL or by ST (ESC \), a character set's
// choice (ESC ( B, ESC ) 0 and the other intermediates), or a two-byte form (ESC 7, ESC c,
// ESC M). A sequence cut short by the text's end reaches that end; a string never ended,
// or an ESC before anything else (a space, a control), covers the ESC (and a string's
// introducer) alone.
size_t EscapeSequenceEnd(std::string_view bytes, size_t at);
