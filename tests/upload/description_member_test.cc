/*
 * Feeds raw archive member text to DescriptionFromMember and compares the view() of its result
 * with the one line expected. One table drives the test, each row a member and its description, so
 * a new rule needs just a new row.
 */
#include "upload/description_member.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(DescriptionMemberTest, MakesOneLineOfTheMember) {
  const std::string seventy_eight(78, 'x');
  struct {
    const char* what;
    // A std::string, not a char pointer, because one case has a zero byte in the middle; its s
    // suffix keeps the exclamation mark after that byte.
    std::string member;
    std::string description;
  } cases[] = {
      {"one line", "A maze game", "A maze game"},
      {"lines joined by one space", "A maze game\r\nfor two\nplayers\rat once\r\n",
       "A maze game for two players at once"},
      {"runs of spaces folded", "  A   maze\t\tgame  \r\n\r\n   for two  ", "A maze game for two"},
      {"control characters dropped", "A\x01 maze\x07 ga\x7Fme\x00!"s, "A maze game!"},
      {"a control character between spaces", "A \x02 maze", "A maze"},
      {"colour sequences dropped", "\x1B[1;33mA maze\x1B[0m game \x1B[2J", "A maze game"},
      {"a lone escape", "A\x1B maze", "A maze"},
      {"code page 437 kept", "Caf\x82 \xC9\xCD\xBB \xE1", "Caf\x82 \xC9\xCD\xBB \xE1"},
      {"its no-break space is a space", "A\xFFmaze", "A maze"},
      {"the end-of-file mark ends it", "A maze\x1ASAUCE00 drawn by someone", "A maze"},
      {"cut to 78", seventy_eight + "yz", seventy_eight},
      {"no space left at the cut", std::string(77, 'x') + " yz", std::string(77, 'x')},
      {"ten lines of 45",
       [] {
         // Each line is 44 letters and a full stop. The first line and the joining space take 46
         // of the 78 characters, which leaves room for 32 letters of the second.
         std::string diz;
         for (int i = 0; i < 10; ++i) diz += std::string(44, static_cast<char>('a' + i)) + ".\r\n";
         return diz;
       }(),
       std::string(44, 'a') + ". " + std::string(32, 'b')},
      {"nothing but spaces and controls", " \r\n\x01\t\r\n", ""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DescriptionFromMember(c.member).view(), c.description) << c.what;
  }
}

}  // namespace
