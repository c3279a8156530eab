/*
 * Feeds a caller's bytes to FeedCallerByte piece by piece and checks which keys come out after
 * each piece. All state lives in one CallerKeys: a sequence or UTF-8 letter cut in two must be
 * finished by a later call. The time handed in with each byte decides whether what follows an Esc
 * belongs to it.
 */
#include "door/caller_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace {

// The caller's bytes in the pieces they arrive in, and the keys made after each piece.
struct PiecesCase {
  std::string name;
  std::vector<std::string> pieces;
  std::vector<std::string> keys;
  bool utf8 = false;                // then echoed in UTF-8
  std::vector<int64_t> at_ms = {};  // when each piece comes; none: all at once
};

// GoogleTest finds this by argument-dependent lookup and names the row in a failure, where it
// would otherwise dump the struct's bytes.
void PrintTo(const PiecesCase& c, std::ostream* os) { *os << c.name; }

class CallerKeysPieces : public testing::TestWithParam<PiecesCase> {};

TEST_P(CallerKeysPieces, MakeKeysOnlyOfWholeSequencesAndCharacters) {
  CallerKeys keys;
  std::vector<std::string> made;
  const PiecesCase& c = GetParam();
  for (size_t i = 0; i < c.pieces.size(); ++i) {
    const int64_t at = i < c.at_ms.size() ? c.at_ms[i] : 0;
    // The cast keeps bytes from 80h up within 0 to 255 where char is signed.
    for (char byte : c.pieces[i]) FeedCallerByte(keys, static_cast<uint8_t>(byte), at);
    made.push_back(keys.ready);
    // Emptied so that the next entry of made holds the next piece's keys alone; the rest of keys
    // carries over, as a split sequence needs.
    keys.ready.clear();
  }
  EXPECT_EQ(made, GetParam().keys);
  EXPECT_EQ(Utf8Caller(keys), GetParam().utf8);
}

// ALetterWithinTheWaitBelongsToTheEsc and ACursorKeyAfterALoneEsc mark the two sides of the limit:
// one millisecond short of kCallerEscapeWaitMs the x is swallowed with the Esc, at exactly
// kCallerEscapeWaitMs the next byte starts afresh.
INSTANTIATE_TEST_SUITE_P(
    Table, CallerKeysPieces,
    testing::Values(
        PiecesCase{"ASequenceSplitAcrossReads", {"a\x1b", "[1;", "5", "Cb"}, {"a", "", "", "b"}},
        PiecesCase{"AUtf8LetterSplitAcrossReads", {"\xc3", "\xa9"}, {"", "\x82"}, true},
        PiecesCase{"ACrLfSplitAcrossReads", {"a\r", "\nb"}, {"a\r", "b"}},
        PiecesCase{"ACodePage437TerminalStaysSo", {"\x82", "\xc3\xa9"}, {"\x82", "\xc3\xa9"}},
        PiecesCase{"AUtf8TerminalsStrayBytesAreCodePage437",
                   {"\xc3\xa9", "\x82",
                    "\xc3"
                    "A"},
                   {"\x82", "\x82",
                    "\xc3"
                    "A"},
                   true},
        PiecesCase{
            "AnEscapeStringIsDroppedUpToItsEnd", {"\x1b]2;t", "itle", "\x1b\\x"}, {"", "", "x"}},
        // A lone Esc is dropped; what comes after the short wait is typed anew.
        PiecesCase{"ALetterAfterALoneEsc",
                   {"a\x1b", "x"},
                   {"a", "x"},
                   false,
                   {1000, 1000 + kCallerEscapeWaitMs}},
        PiecesCase{"AnEscAndALetterTogetherAreOneSequence", {"\x1bxy"}, {"y"}},
        PiecesCase{"ALetterWithinTheWaitBelongsToTheEsc",
                   {"\x1b", "x", "y"},
                   {"", "", "y"},
                   false,
                   {0, kCallerEscapeWaitMs - 1, kCallerEscapeWaitMs - 1}},
        PiecesCase{"ACursorKeySplitWithinTheWait",
                   {"\x1b", "[D", "z"},
                   {"", "", "z"},
                   false,
                   {0, 40, 5000}},
        PiecesCase{"ACursorKeyAfterALoneEsc",
                   {"\x1b", "\x1b[Dz"},
                   {"", "z"},
                   false,
                   {0, kCallerEscapeWaitMs}},
        PiecesCase{"ALetterAfterTwoLoneEscs",
                   {"\x1b", "\x1b", "x"},
                   {"", "", "x"},
                   false,
                   {0, 1000, 2000}}),
    CaseName());

}  // namespace
