// Text helpers of the filing run: case rules, the name rule, removing a character, word
// positions in space-separated text and number texts. Positions count from 1; 0 stands
// for no position. Only the space separates words, and only ASCII letters change case.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/ascii.h"
#include "base/str.h"
#include "platform/dos/dos.h"

using Text = Str<255>;

Text UpperText(std::string_view text);
Text LowerText(std::string_view text);
// Lower case except the first letter of each word, even when digits or punctuation come
// before it in the word.
Text ProperName(std::string_view text);

// Which occurrences of a character TrimChar removes.
enum class Trim { kLeading, kTrailing, kBoth, kEvery };
Text TrimChar(Trim where, char c, std::string_view text);

// Position where the n-th word begins, scanning from position start; a start inside a
// word counts the rest of that word as the first.
int WordStart(int start, int n, std::string_view text);
int WordAt(int n, std::string_view text);
int WordCount(std::string_view text);
// From the first character of word first to the last character of word
// first + count - 1; spaces after the last word of the text stay in.
Text WordRange(std::string_view text, int first, int count);

// Decimal, with "-" for a negative value. 64-bit so kilobyte totals never wrap.
Text NumberText(int64_t value);
// Leading spaces, an optional sign, then decimal digits or "$" and hexadecimal digits
// to the end of the text, within 32 bits; the low 16 bits of the value, or 0 when the
// text is not such a number.
int16_t TextNumber(std::string_view text);
// The same, telling "not a number" apart from 0.
std::optional<int16_t> ParseTextNumber(std::string_view text);

// Any directory entry of that name, wildcards honoured, found by its own search.
bool FileExists(Dos& dos, std::string_view name);
