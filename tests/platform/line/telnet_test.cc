/*
 * Checks both directions of the telnet byte stream. Decoding is driven by a table: a case's reads
 * go in order through one TelnetDecoder, which appends the caller's bytes to a string and must
 * carry its state from one read to the next. Encoding goes byte by byte through TelnetEncode,
 * which appends to its output as well.
 */
#include "platform/line/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace {

// Takes ints so that values such as 255 can be listed without a narrowing error, and appends them
// one at a time so that a 0 byte is kept, where a C string would end at it.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

struct DecodeCase {
  const char* name;
  std::vector<std::string> reads;  // what arrives, one element per read
  std::string data;                // what the caller typed, as we see it
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DecodeCase; a failure then shows the case name in place of the struct's contents.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class TelnetDecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(TelnetDecodeTest, YieldsTheCallersBytes) {
  TelnetDecoder decoder;
  std::string data;
  // The decoder must outlive the single read. With the reads {'a', 255}, {251}, {1}, {'b'}, data
  // is "a" after the first, the next two add nothing, and only then does 'b' count as text. A CR
  // is likewise given out at once, and the LF or NUL after it is dropped even if it comes in a
  // later read or, for LF, behind a negotiation.
  for (const std::string& read : GetParam().reads) decoder.Decode(read, data);
  EXPECT_EQ(data, GetParam().data);
}

// 255 IAC, 250 SB, 240 SE, 251 WILL, 252 WONT, 253 DO, 254 DONT, 241 NOP, 246 AYT.
INSTANTIATE_TEST_SUITE_P(
    Table, TelnetDecodeTest,
    testing::Values(
        DecodeCase{"PlainText", {"abc"}, "abc"},
        DecodeCase{"IacIacIsOne255", {Bytes({'a', 255, 255, 'b'})}, Bytes({'a', 255, 'b'})},
        DecodeCase{"IacIacSplit", {Bytes({'a', 255}), Bytes({255, 'b'})}, Bytes({'a', 255, 'b'})},
        DecodeCase{"WillDropped", {Bytes({'a', 255, 251, 1, 'b'})}, "ab"},
        DecodeCase{"WontDropped", {Bytes({'a', 255, 252, 1, 'b'})}, "ab"},
        DecodeCase{"DoDropped", {Bytes({'a', 255, 253, 3, 'b'})}, "ab"},
        DecodeCase{"DontDropped", {Bytes({'a', 255, 254, 3, 'b'})}, "ab"},
        DecodeCase{"OptionNumber255IsNotData", {Bytes({255, 253, 255, 'x'})}, "x"},
        DecodeCase{"NegotiationOnlyGivesNothing", {Bytes({255, 251, 24, 255, 253, 31})}, ""},
        DecodeCase{"NegotiationSplitEverywhere",
                   {Bytes({'a', 255}), Bytes({251}), Bytes({1}), Bytes({'b'})},
                   "ab"},
        DecodeCase{"TwoByteCommandsDropped", {Bytes({'a', 255, 241, 'b', 255, 246, 'c'})}, "abc"},
        DecodeCase{"SubnegotiationDropped",
                   {Bytes({'a', 255, 250, 24, 0, 'V', 'T', '1', '0', '0', 255, 240, 'b'})},
                   "ab"},
        DecodeCase{
            "SubnegotiationSplit",
            {Bytes({'a', 255, 250, 31}), Bytes({0, 80, 0}), Bytes({24, 255}), Bytes({240, 'b'})},
            "ab"},
        DecodeCase{"EscapedIacInsideSubnegotiation",
                   {Bytes({255, 250, 31, 255, 255, 0, 255, 240, 'z'})},
                   "z"},
        DecodeCase{
            "SubnegotiationCutShortByCommand", {Bytes({255, 250, 31, 1, 255, 251, 1, 'k'})}, "k"},
        DecodeCase{"CrNulIsCr", {Bytes({'a', 13, 0, 'b'})}, Bytes({'a', 13, 'b'})},
        DecodeCase{"CrLfIsCr", {Bytes({'a', 13, 10, 'b'})}, Bytes({'a', 13, 'b'})},
        DecodeCase{"CrLfSplit", {Bytes({'a', 13}), Bytes({10, 'b'})}, Bytes({'a', 13, 'b'})},
        DecodeCase{"CrAlone", {Bytes({'a', 13, 'b'})}, Bytes({'a', 13, 'b'})},
        DecodeCase{"CrAtEnd", {Bytes({'a', 13})}, Bytes({'a', 13})},
        DecodeCase{"CrCrLfIsTwoCr", {Bytes({13, 13, 10})}, Bytes({13, 13})},
        DecodeCase{"LfAloneStays", {Bytes({'a', 10, 'b'})}, Bytes({'a', 10, 'b'})},
        DecodeCase{"NulAloneStays", {Bytes({'a', 0, 'b'})}, Bytes({'a', 0, 'b'})},
        DecodeCase{"CrThenNegotiationThenLf", {Bytes({13, 255, 251, 1, 10})}, Bytes({13})},
        DecodeCase{"CrThenIacIac", {Bytes({13, 255, 255})}, Bytes({13, 255})}),
    CaseName());

TEST(TelnetEncodeTest, Doubles255AndLeavesTheRest) {
  std::string out;
  // Six bytes go in and seven come out: 255 is doubled, its neighbour 254 is not, and CR gets no
  // NUL or LF added to it.
  for (int b : {97, 255, 13, 10, 0, 254}) TelnetEncode(static_cast<uint8_t>(b), out);
  EXPECT_EQ(out, Bytes({'a', 255, 255, 13, 10, 0, 254}));
}

}  // namespace
