/*
 * Pins down the text helpers by tables of input and expected output: letter case, trimming,
 * finding and cutting words, and turning numbers to text and back. Each table feeds a
 * parameterised fixture whose single test makes one call per row, so a new case is normally just a
 * new row. Word positions count from 1 and 0 means there is no such word. The helpers report bad
 * input through such plain values, an empty text or a zero, and the tables hold the edge cases
 * that fix those results.
 */
#include "upload/text_helpers.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/case_name.h"

namespace {

// Shared by the three letter-case tables, which differ only in the function called.
struct TextCase {
  const char* name;
  const char* in;
  const char* out;
};

class UpperTextTest : public testing::TestWithParam<TextCase> {};
TEST_P(UpperTextTest, UpperCasesAsciiLettersOnly) {
  EXPECT_EQ(UpperText(GetParam().in), GetParam().out);
}
// The backquote and the opening brace stand directly before 'a' and after 'z' in ASCII, so a range
// test that is off by one changes them. The byte \x84 lies above ASCII and must pass through as it
// is.
INSTANTIATE_TEST_SUITE_P(Table, UpperTextTest,
                         testing::Values(TextCase{"LettersAmongOthers", "abc-xyz 1", "ABC-XYZ 1"},
                                         TextCase{"Empty", "", ""},
                                         TextCase{"MixedCase", "MiXeD", "MIXED"},
                                         TextCase{"NeighboursOfTheLetters", "\x84{}`", "\x84{}`"}),
                         CaseName());

class LowerTextTest : public testing::TestWithParam<TextCase> {};
TEST_P(LowerTextTest, LowerCasesAsciiLettersOnly) {
  EXPECT_EQ(LowerText(GetParam().in), GetParam().out);
}
// '@' and '[' are the characters directly outside 'A' to 'Z', the same boundary check as for the
// upper-case table.
INSTANTIATE_TEST_SUITE_P(Table, LowerTextTest,
                         testing::Values(TextCase{"LettersAmongOthers", "ABC-XYZ 1", "abc-xyz 1"},
                                         TextCase{"Empty", "", ""},
                                         TextCase{"NeighboursOfTheLetters", "\x8E@[", "\x8E@["}),
                         CaseName());

class ProperNameTest : public testing::TestWithParam<TextCase> {};
TEST_P(ProperNameTest, CapitalisesTheFirstLetterOfEachWord) {
  EXPECT_EQ(ProperName(GetParam().in), GetParam().out);
}
// Only a space begins a new word, so the letter after an apostrophe or hyphen goes to lower case.
// What is capitalised is the word's first letter, not its first character: in "1ST" the digit is
// passed over and the S stays large, giving "1St".
INSTANTIATE_TEST_SUITE_P(
    Table, ProperNameTest,
    testing::Values(TextCase{"SpacesKept", "  JOHN  SMITH", "  John  Smith"},
                    TextCase{"TwoWords", "JOHN SMITH", "John Smith"},
                    TextCase{"DigitBeforeTheFirstLetter", "1ST USER", "1St User"},
                    TextCase{"BracketBeforeTheFirstLetter", "(BOB) O'NEIL", "(Bob) O'neil"},
                    TextCase{"ApostropheInsideAWord", "O'BRIEN", "O'brien"},
                    TextCase{"HyphenInsideAWord", "MARY-ANN", "Mary-ann"},
                    TextCase{"Empty", "", ""}, TextCase{"NoLetters", "123", "123"}),
    CaseName());

struct TrimCase {
  const char* name;
  // Which occurrences go: those at one end, at both ends, or every one, including those between
  // other characters.
  Trim where;
  const char* in;
  const char* out;
};

class TrimCharTest : public testing::TestWithParam<TrimCase> {};
TEST_P(TrimCharTest, RemovesTheCharacter) {
  EXPECT_EQ(TrimChar(GetParam().where, ' ', GetParam().in), GetParam().out);
}
// kEvery turns " 1 2 " into "12", while kBoth stops at the first other character from each side
// and so keeps the space inside "A B". A text made up of nothing but the trimmed character comes
// out empty.
INSTANTIATE_TEST_SUITE_P(
    Table, TrimCharTest,
    testing::Values(TrimCase{"EveryAroundAndBetween", Trim::kEvery, " 1 2 ", "12"},
                    TrimCase{"TrailingRun", Trim::kTrailing, "AB  ", "AB"},
                    TrimCase{"TrailingLeavesNothing", Trim::kTrailing, "   ", ""},
                    TrimCase{"LeadingKeepsTheEnd", Trim::kLeading, "  AB ", "AB "},
                    TrimCase{"BothKeepsTheMiddle", Trim::kBoth, "  A B  ", "A B"},
                    TrimCase{"BothSingle", Trim::kBoth, " x ", "x"},
                    TrimCase{"EveryBetweenLetters", Trim::kEvery, "a b", "ab"},
                    TrimCase{"LeadingOfEmpty", Trim::kLeading, "", ""}),
    CaseName());

// A plain TEST may reuse the fixture's name because the table's suite is registered with its
// prefix, as Table/TrimCharTest.
TEST(TrimCharTest, TrimsAnyCharacter) { EXPECT_EQ(TrimChar(Trim::kBoth, '*', "**A*B**"), "A*B"); }

struct WordStartCase {
  const char* name;
  // The position, from 1, at which the search begins; 0 is taken as 1.
  int start;
  int n;
  const char* text;
  int position;
};

class WordStartTest : public testing::TestWithParam<WordStartCase> {};
TEST_P(WordStartTest, FindsTheNthWord) {
  const WordStartCase& c = GetParam();
  EXPECT_EQ(WordStart(c.start, c.n, c.text), c.position);
}
// The rest of a word that the start falls in counts as the first word. From position 2 of "ABC
// DEF" word 1 is therefore "BC" at 2, and word 2 is "DEF" at 5. A start past the end, or a word
// number below 1, gives 0.
INSTANTIATE_TEST_SUITE_P(
    Table, WordStartTest,
    testing::Values(WordStartCase{"InsideAWordCountsItsRest", 2, 1, "ABC DEF", 2},
                    WordStartCase{"SecondFromInsideTheFirst", 2, 2, "ABC DEF", 5},
                    WordStartCase{"FirstFromTheStart", 1, 1, "ABC DEF", 1},
                    WordStartCase{"PastTheLastWord", 1, 3, "ABC DEF", 0},
                    WordStartCase{"StartPastTheEnd", 8, 1, "ABC DEF", 0},
                    WordStartCase{"StartOnTheLastCharacter", 7, 1, "ABC DEF", 7},
                    WordStartCase{"WordZero", 1, 0, "ABC", 0},
                    WordStartCase{"NegativeWord", 1, -1, "ABC", 0},
                    WordStartCase{"EmptyText", 1, 1, "", 0},
                    WordStartCase{"StartZeroCountsFromOne", 0, 1, "  X", 3}),
    CaseName());

struct WordAtCase {
  const char* name;
  int n;
  const char* text;
  int position;
};

class WordAtTest : public testing::TestWithParam<WordAtCase> {};
TEST_P(WordAtTest, FindsTheNthWordFromTheStart) {
  EXPECT_EQ(WordAt(GetParam().n, GetParam().text), GetParam().position);
}
// Runs of spaces count as one gap: in "  A  BB C " the words begin at 3, 6 and 9, and a fourth
// gives 0.
INSTANTIATE_TEST_SUITE_P(Table, WordAtTest,
                         testing::Values(WordAtCase{"Second", 2, "  A  BB C ", 6},
                                         WordAtCase{"PastTheLast", 4, "  A  BB C ", 0},
                                         WordAtCase{"FirstAfterSpaces", 1, "  A  BB C ", 3},
                                         WordAtCase{"Last", 3, "  A  BB C ", 9},
                                         WordAtCase{"EmptyText", 1, "", 0},
                                         WordAtCase{"OnlySpaces", 1, "   ", 0}),
                         CaseName());

struct WordCountCase {
  const char* name;
  const char* text;
  int count;
};

class WordCountTest : public testing::TestWithParam<WordCountCase> {};
TEST_P(WordCountTest, CountsSpaceSeparatedWords) {
  EXPECT_EQ(WordCount(GetParam().text), GetParam().count);
}
// Spaces alone separate words, so the dot leaves FOO.ZIP whole. Leading and trailing spaces add no
// empty words.
INSTANTIATE_TEST_SUITE_P(Table, WordCountTest,
                         testing::Values(WordCountCase{"SpacesAroundAndBetween", "  A  BB C ", 3},
                                         WordCountCase{"EmptyText", "", 0},
                                         WordCountCase{"OnlySpaces", "    ", 0},
                                         WordCountCase{"OneLetter", "X", 1},
                                         WordCountCase{"DotInsideAWord", "C  UPLOAD FOO.ZIP", 3}),
                         CaseName());

TEST(WordCountTest, CountsOnlyTheFirst255Characters) {
  std::string text;
  // The letters stand at the odd positions, and 1 to 255 holds 128 of them; the remaining 72 words
  // lie beyond the limit.
  for (int i = 0; i < 200; ++i) text += "A ";  // 400 characters, 200 words
  EXPECT_EQ(WordCount(text), 128);
}

struct WordRangeCase {
  const char* name;
  const char* text;
  // The number of the first word wanted, counted from 1.
  int first;
  int count;
  const char* range;
};

class WordRangeTest : public testing::TestWithParam<WordRangeCase> {};
TEST_P(WordRangeTest, CutsOutTheWords) {
  const WordRangeCase& c = GetParam();
  EXPECT_EQ(WordRange(c.text, c.first, c.count), c.range);
}
// The cut ends at the last wanted word when another word follows, so "A  B   C" gives "B". With no
// word after it the cut runs to the end of the text and takes trailing spaces along, so "A B "
// gives "B ". Callers that need a bare word must trim it. A count reaching past the last word
// gives what there is.
INSTANTIATE_TEST_SUITE_P(
    Table, WordRangeTest,
    testing::Values(WordRangeCase{"LastWord", "C  UPLOAD FOO.ZIP", 3, 1, "FOO.ZIP"},
                    WordRangeCase{"SpacesAfterTheLastWordStay", "A B ", 2, 1, "B "},
                    WordRangeCase{"TwoWords", "A B C", 1, 2, "A B"},
                    WordRangeCase{"WordZeroOfSpaces", "   ", 0, 1, ""},
                    WordRangeCase{"EmptyText", "", 1, 1, ""},
                    WordRangeCase{"SpacesAfterAMiddleWordGo", "A  B   C", 2, 1, "B"},
                    WordRangeCase{"CountPastTheEnd", "A B C", 2, 5, "B C"},
                    WordRangeCase{"FirstPastTheEnd", "A B", 3, 1, ""},
                    WordRangeCase{"CountZero", "A B C", 2, 0, ""}),
    CaseName());

struct NumberTextCase {
  const char* name;
  int64_t value;
  const char* text;
};

class NumberTextTest : public testing::TestWithParam<NumberTextCase> {};
TEST_P(NumberTextTest, WritesDecimal) { EXPECT_EQ(NumberText(GetParam().value), GetParam().text); }
// The last row does not fit in 32 bits, so it fails if the value is narrowed anywhere on the way.
INSTANTIATE_TEST_SUITE_P(
    Table, NumberTextTest,
    testing::Values(NumberTextCase{"Zero", 0, "0"}, NumberTextCase{"Negative", -3, "-3"},
                    NumberTextCase{"FiveDigits", 39063, "39063"},
                    NumberTextCase{"Largest32Bit", 2147483647, "2147483647"},
                    NumberTextCase{"Smallest32Bit", -2147483648LL, "-2147483648"},
                    NumberTextCase{"Past32Bits", 5000000000LL, "5000000000"}),
    CaseName());

struct TextNumberCase {
  const char* name;
  const char* text;
  // The result is 16 bits wide although the text may hold a larger number.
  int16_t value;
};

class TextNumberTest : public testing::TestWithParam<TextNumberCase> {};
TEST_P(TextNumberTest, ReadsAWholeNumberOrGivesZero) {
  EXPECT_EQ(TextNumber(GetParam().text), GetParam().value);
}
// The text is read as a number of up to 32 bits and only its low 16 bits are kept: 70000 - 65536 =
// 4464, and 2147483647 ends in FFFF, which is -1. Decimal must fit a signed 32-bit value, while
// hex after '$' may fill all 32 bits. The smallest 32-bit number ends in 0000, so its 0 looks just
// like a rejected text. Leading spaces are allowed, but a trailing one spoils the number.
INSTANTIATE_TEST_SUITE_P(
    Table, TextNumberTest,
    testing::Values(
        TextNumberCase{"LeadingSpaceSkipped", " 12", 12},
        TextNumberCase{"TrailingSpaceGivesZero", "12 ", 0},
        TextNumberCase{"LetterAfterDigitsGivesZero", "5X", 0},
        TextNumberCase{"MinusSign", "-5", -5}, TextNumberCase{"PlusSign", "+7", 7},
        TextNumberCase{"Past16BitsKeepsTheLowBits", "70000", 4464},
        TextNumberCase{"EmptyGivesZero", "", 0}, TextNumberCase{"OnlySpacesGiveZero", "   ", 0},
        TextNumberCase{"LoneSignGivesZero", "-", 0}, TextNumberCase{"LoneDollarGivesZero", "$", 0},
        TextNumberCase{"HexUpperCase", "$1F", 31}, TextNumberCase{"HexLowerCase", "$ff", 255},
        TextNumberCase{"NegativeHex", "-$10", -16},
        TextNumberCase{"Largest32BitHex", "$FFFFFFFF", -1},
        TextNumberCase{"HexPast32BitsGivesZero", "$100000000", 0},
        TextNumberCase{"Largest32BitDecimal", "2147483647", -1},
        TextNumberCase{"DecimalPast32BitsGivesZero", "2147483648", 0},
        TextNumberCase{"Smallest32BitDecimal", "-2147483648", 0}, TextNumberCase{"One", "1", 1},
        TextNumberCase{"Two", "2", 2}, TextNumberCase{"LetterGivesZero", "x", 0},
        TextNumberCase{"SpaceBetweenDigitsGivesZero", "1 2", 0},
        TextNumberCase{"WrapsToTheSmallest16Bit", "32768", -32768}),
    CaseName());

}  // namespace
