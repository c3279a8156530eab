#include "upload/escape_sequence.h"

#include <gtest/gtest.h>

#include <string>

#include "upload/description_member.h"

namespace {

// Every complete escape sequence in a description member is dropped whole: none leaves
// its parameters or its final byte behind.
TEST(EscapeSequenceTest, ADescriptionKeepsNothingOfAnEscapeSequence) {
  struct {
    const char* what;
    std::string member;
    std::string description;
  } cases[] = {
      {"a colour sequence", "\x1B[1;33mYellow\x1B[0m tool", "Yellow tool"},
      {"a private control sequence", "Yellow\x1B[?25l tool", "Yellow tool"},
      {"an operating system command ended by BEL", "Yellow \x1B]0;title\x07tool", "Yellow tool"},
      {"one ended by ST", "Yellow \x1B]2;title\x1B\\tool", "Yellow tool"},
      {"a device control string", "Yellow \x1BPq#0;2;0;0;0\x1B\\tool", "Yellow tool"},
      {"a character set chosen", "Yellow \x1B(Btool\x1B)0", "Yellow tool"},
      {"two-byte forms",
       "\x1B"
       "7Yellow\x1B"
       "8 \x1B"
       "=tool\x1B"
       "c\x1BM",
       "Yellow tool"},
      {"the issue's line", "Yellow \x1B]0;title\x07 \x1B(B tool", "Yellow tool"},
      {"an escape at the end", "Yellow tool\x1B", "Yellow tool"},
      {"a lone escape", "A\x1B maze", "A maze"},
      // A string never ended swallows nothing of the text after its introducer.
      {"a command never ended", "Yellow \x1B]tool", "Yellow tool"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DescriptionFromMember(c.member).view(), c.description) << c.what;
  }
}

TEST(EscapeSequenceTest, FindsWhereASequenceEnds) {
  struct {
    const char* what;
    std::string bytes;  // an escape sequence at 0, then what follows it
    size_t end;
  } cases[] = {
      {"CSI", "\x1B[1;33mX", 7},
      {"CSI cut short", "\x1B[1;3", 5},
      {"OSC to BEL", "\x1B]0;t\x07X", 6},
      {"OSC to ST", "\x1B]0;t\x1B\\X", 7},
      {"OSC never ended", "\x1B]0;t", 2},
      {"a designation", "\x1B(BX", 3},
      {"a two-byte form",
       "\x1B"
       "cX",
       2},
      {"ESC then a control", "\x1B\nX", 1},
      {"ESC then a space", "\x1B mX", 1},
      {"ESC at the end", "\x1B", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeSequenceEnd(c.bytes, 0), c.end) << c.what;
}

}  // namespace
