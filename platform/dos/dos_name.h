// The rules of DOS names: which host names DOS can hold as they are, the 8.3 aliases
// shown for the others, and matching of 8.3 wildcard patterns.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/ascii.h"

// A character DOS accepts in a name (either case). Anything else, a byte of 80h or
// above included, needs an alias, so a name shown to DOS is plain printable ASCII.
bool IsDosNameChar(unsigned char c);

// The host name can be shown to DOS as it is (in upper case): one to eight name
// characters, optionally a dot and one to three more, and not a device name (CON, NUL,
// COM1, ...), which DOS would take for the device.
bool IsDosName(std::string_view host_name);

// The n-th alias candidate (n from 1) for a host name: its name characters in upper case,
// a letter of code page 437 as the plain letter DOS upper-cases it to (UTF-8 "café" is
// CAFE), any other character as one "_" (spaces and dots dropped), cut to leave room for
// "~" and n, then the first three characters of its extension: "long name.zip" gives
// LONGNA~1.ZIP for n = 1.
std::string AliasCandidate(std::string_view host_name, int n);

// The name has an alias's form: its name part ends in "~" and a number, after at least
// one character ("SETUP_~1.ZIP").
bool HasAliasForm(std::string_view name);

// True when the name holds "*" or "?".
bool HasWildcards(std::string_view name);

// A pattern as DOS's directory search holds it: 8 name and 3 extension characters, "?"
// matching any character (the padding blank too), "*" filling the rest of its field with
// "?", characters past the field's length ignored.
struct DosPattern {
  std::array<char, 11> fields;
};
DosPattern MakeDosPattern(std::string_view pattern);
// name: an 8.3 name as shown to DOS (upper case), or "." or "..".
bool MatchesDosPattern(const DosPattern& pattern, std::string_view name);
