// The record's line from an archive's description member, made for a caller to read: the
// leading lines that hold no letter or digit (art, rules of '=' or block characters) are
// skipped, and so are such lines at the end; a run of three or more of one symbol is folded to one,
// the rest joined by single spaces and cut at the last word end that fits the 78 characters (a
// first word longer than that is cut). Each word is cleaned as DescriptionFromMember cleans a
// member (control characters and colour sequences dropped, code page 437 kept); the text
// ends at an end-of-file mark. Empty when no line holds a letter or a digit.
#pragma once

#include <string_view>

#include "base/str.h"

Str<78> ReadableDescription(std::string_view bytes);
