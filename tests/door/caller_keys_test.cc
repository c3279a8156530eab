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
  bool utf8 = false;  // then echoed in UTF-8
};

void PrintTo(const PiecesCase& c, std::ostream* os) { *os << c.name; }

class CallerKeysPieces : public testing::TestWithParam<PiecesCase> {};

TEST_P(CallerKeysPieces, MakeKeysOnlyOfWholeSequencesAndCharacters) {
  CallerKeys keys;
  std::vector<std::string> made;
  for (const std::string& piece : GetParam().pieces) {
    for (char byte : piece) FeedCallerByte(keys, static_cast<uint8_t>(byte));
    made.push_back(keys.ready);
    keys.ready.clear();
  }
  EXPECT_EQ(made, GetParam().keys);
  EXPECT_EQ(Utf8Caller(keys), GetParam().utf8);
}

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
            "AnEscapeStringIsDroppedUpToItsEnd", {"\x1b]2;t", "itle", "\x1b\\x"}, {"", "", "x"}}),
    CaseName());

}  // namespace
