#include "upload/text_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TextCase {
  const char* in;
  const char* out;
};

class UpperTextTest : public testing::TestWithParam<TextCase> {};
TEST_P(UpperTextTest, UpperCasesAsciiLettersOnly) {
  EXPECT_EQ(UpperText(GetParam().in), GetParam().out);
}
INSTANTIATE_TEST_SUITE_P(Table, UpperTextTest,
                         testing::Values(TextCase{"abc-xyz 1", "ABC-XYZ 1"}, TextCase{"", ""},
                                         TextCase{"MiXeD", "MIXED"},
                                         TextCase{"\x84{}`", "\x84{}`"}));  // not letters

class LowerTextTest : public testing::TestWithParam<TextCase> {};
TEST_P(LowerTextTest, LowerCasesAsciiLettersOnly) {
  EXPECT_EQ(LowerText(GetParam().in), GetParam().out);
}
INSTANTIATE_TEST_SUITE_P(Table, LowerTextTest,
                         testing::Values(TextCase{"ABC-XYZ 1", "abc-xyz 1"}, TextCase{"", ""},
                                         TextCase{"\x8E@[", "\x8E@["}));

class ProperNameTest : public testing::TestWithParam<TextCase> {};
TEST_P(ProperNameTest, CapitalisesTheFirstLetterOfEachWord) {
  EXPECT_EQ(ProperName(GetParam().in), GetParam().out);
}
INSTANTIATE_TEST_SUITE_P(
    Table, ProperNameTest,
    testing::Values(TextCase{"  JOHN  SMITH", "  John  Smith"},
                    TextCase{"JOHN SMITH", "John Smith"}, TextCase{"1ST USER", "1St User"},
                    TextCase{"(BOB) O'NEIL", "(Bob) O'neil"}, TextCase{"O'BRIEN", "O'brien"},
                    TextCase{"MARY-ANN", "Mary-ann"}, TextCase{"", ""}, TextCase{"123", "123"}));

struct TrimCase {
  char mode;
  const char* in;
  const char* out;
};

class TrimCharTest : public testing::TestWithParam<TrimCase> {};
TEST_P(TrimCharTest, RemovesTheCharacter) {
  EXPECT_EQ(TrimChar(GetParam().mode, ' ', GetParam().in), GetParam().out);
}
INSTANTIATE_TEST_SUITE_P(Table, TrimCharTest,
                         testing::Values(TrimCase{'A', " 1 2 ", "12"}, TrimCase{'R', "AB  ", "AB"},
                                         TrimCase{'r', "AB  ", "AB"}, TrimCase{'R', "   ", ""},
                                         TrimCase{'L', "  AB ", "AB "},
                                         TrimCase{'B', "  A B  ", "A B"}, TrimCase{'b', " x ", "x"},
                                         TrimCase{'a', "a b", "ab"}, TrimCase{'X', " A ", " A "},
                                         TrimCase{'L', "", ""}));

TEST(TrimCharTest, TrimsAnyCharacter) { EXPECT_EQ(TrimChar('B', '*', "**A*B**"), "A*B"); }

struct WordStartCase {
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
INSTANTIATE_TEST_SUITE_P(
    Table, WordStartTest,
    testing::Values(WordStartCase{2, 1, "ABC DEF", 2}, WordStartCase{2, 2, "ABC DEF", 5},
                    WordStartCase{1, 1, "ABC DEF", 1}, WordStartCase{1, 3, "ABC DEF", 0},
                    WordStartCase{8, 1, "ABC DEF", 0}, WordStartCase{7, 1, "ABC DEF", 7},
                    WordStartCase{1, 0, "ABC", 0}, WordStartCase{1, -1, "ABC", 0},
                    WordStartCase{1, 1, "", 0}, WordStartCase{0, 1, "  X", 3}));

struct WordAtCase {
  int n;
  const char* text;
  int position;
};

class WordAtTest : public testing::TestWithParam<WordAtCase> {};
TEST_P(WordAtTest, FindsTheNthWordFromTheStart) {
  EXPECT_EQ(WordAt(GetParam().n, GetParam().text), GetParam().position);
}
INSTANTIATE_TEST_SUITE_P(Table, WordAtTest,
                         testing::Values(WordAtCase{2, "  A  BB C ", 6},
                                         WordAtCase{4, "  A  BB C ", 0},
                                         WordAtCase{1, "  A  BB C ", 3},
                                         WordAtCase{3, "  A  BB C ", 9}, WordAtCase{1, "", 0},
                                         WordAtCase{1, "   ", 0}));

struct WordCountCase {
  const char* text;
  int count;
};

class WordCountTest : public testing::TestWithParam<WordCountCase> {};
TEST_P(WordCountTest, CountsSpaceSeparatedWords) {
  EXPECT_EQ(WordCount(GetParam().text), GetParam().count);
}
INSTANTIATE_TEST_SUITE_P(Table, WordCountTest,
                         testing::Values(WordCountCase{"  A  BB C ", 3}, WordCountCase{"", 0},
                                         WordCountCase{"    ", 0}, WordCountCase{"X", 1},
                                         WordCountCase{"C  UPLOAD FOO.ZIP", 3}));

TEST(WordCountTest, CountsOnlyTheFirst255Characters) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "A ";  // 400 characters, 200 words
  EXPECT_EQ(WordCount(text), 128);
}

struct WordRangeCase {
  const char* text;
  int first;
  int count;
  const char* range;
};

class WordRangeTest : public testing::TestWithParam<WordRangeCase> {};
TEST_P(WordRangeTest, CutsOutTheWords) {
  const WordRangeCase& c = GetParam();
  EXPECT_EQ(WordRange(c.text, c.first, c.count), c.range);
}
INSTANTIATE_TEST_SUITE_P(
    Table, WordRangeTest,
    testing::Values(WordRangeCase{"C  UPLOAD FOO.ZIP", 3, 1, "FOO.ZIP"},
                    WordRangeCase{"A B ", 2, 1, "B "}, WordRangeCase{"A B C", 1, 2, "A B"},
                    WordRangeCase{"   ", 0, 1, ""}, WordRangeCase{"", 1, 1, ""},
                    WordRangeCase{"A  B   C", 2, 1, "B"}, WordRangeCase{"A B C", 2, 5, "B C"},
                    WordRangeCase{"A B", 3, 1, ""}, WordRangeCase{"A B C", 2, 0, ""}));

struct NumberTextCase {
  int64_t value;
  const char* text;
};

class NumberTextTest : public testing::TestWithParam<NumberTextCase> {};
TEST_P(NumberTextTest, WritesDecimal) { EXPECT_EQ(NumberText(GetParam().value), GetParam().text); }
INSTANTIATE_TEST_SUITE_P(Table, NumberTextTest,
                         testing::Values(NumberTextCase{0, "0"}, NumberTextCase{-3, "-3"},
                                         NumberTextCase{39063, "39063"},
                                         NumberTextCase{2147483647, "2147483647"},
                                         NumberTextCase{-2147483648LL, "-2147483648"},
                                         NumberTextCase{5000000000LL, "5000000000"}));

struct TextNumberCase {
  const char* text;
  int16_t value;
};

class TextNumberTest : public testing::TestWithParam<TextNumberCase> {};
TEST_P(TextNumberTest, ReadsAWholeNumberOrGivesZero) {
  EXPECT_EQ(TextNumber(GetParam().text), GetParam().value);
}
INSTANTIATE_TEST_SUITE_P(
    Table, TextNumberTest,
    testing::Values(TextNumberCase{" 12", 12}, TextNumberCase{"12 ", 0}, TextNumberCase{"5X", 0},
                    TextNumberCase{"-5", -5}, TextNumberCase{"+7", 7},
                    TextNumberCase{"70000", 4464}, TextNumberCase{"", 0}, TextNumberCase{"   ", 0},
                    TextNumberCase{"-", 0}, TextNumberCase{"$", 0}, TextNumberCase{"$1F", 31},
                    TextNumberCase{"$ff", 255}, TextNumberCase{"-$10", -16},
                    TextNumberCase{"$FFFFFFFF", -1}, TextNumberCase{"$100000000", 0},
                    TextNumberCase{"2147483647", -1}, TextNumberCase{"2147483648", 0},
                    TextNumberCase{"-2147483648", 0}, TextNumberCase{"1", 1},
                    TextNumberCase{"2", 2}, TextNumberCase{"x", 0}, TextNumberCase{"1 2", 0},
                    TextNumberCase{"32768", -32768}));

}  // namespace
