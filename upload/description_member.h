// An upload's description from the bytes of its archive's description member
// (FILE_ID.DIZ, DESC.SDI): its lines joined by one space and runs of spaces folded to one;
// control characters dropped, and every escape sequence whole (escape_sequence.h);
// code page 437's letters, accents and line drawing kept; the text ends at an end-of-file
// mark (1Ah), before any record a drawing program put after it; cut to the record's 78
// characters. Empty when nothing but spaces is left.
#pragma once

#include <string_view>

#include "base/str.h"

Str<78> DescriptionFromMember(std::string_view bytes);
