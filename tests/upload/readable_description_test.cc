// The readable line from real-world shapes of FILE_ID.DIZ.
#include "upload/readable_description.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

struct DizCase {
  const char* name;
  std::string member;
  std::string line;
};
// googletest finds this overload by argument-dependent lookup and names the case in its messages
// instead of dumping its contents.
void PrintTo(const DizCase& c, std::ostream* os) { *os << c.name; }

// Makes ten lines, each starting one word further on in the list, so that a line's place shows in
// the result. The seven words with a space after each take 44 characters, so an eighth is added
// and the cut at 44 removes it again; without the last space and with the full stop, each line has
// 44 characters.
std::string TenLinesOf45() {
  std::string diz;
  const char* words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf"};
  for (int line = 0; line < 10; ++line) {
    std::string text;
    for (int w = 0; text.size() < 45; ++w) text += std::string(words[(line + w) % 7]) + " ";
    text = text.substr(0, 44);
    while (text.back() == ' ') text.pop_back();
    diz += text + ".\r\n";
  }
  return diz;
}

class ReadableDescriptionTest : public testing::TestWithParam<DizCase> {};

TEST_P(ReadableDescriptionTest, MakesTheLine) {
  const Str<78> line = ReadableDescription(GetParam().member);
  EXPECT_EQ(line.view(), GetParam().line);
  EXPECT_LE(line.size(), 78);
}

// Lines of symbols vanish at the start and end but shrink to one symbol between texts, as in "DOOM
// WAD PACK = Ten new levels". Runs of five fold to one while a pair such as "++" stays. The long
// case stops at 77 characters, since " golf" would pass 78. "\x80" stands apart from "a va"
// because the hex escape would otherwise take in the "a", and the s suffix keeps the text after
// the NUL.
const DizCase kDizCases[] = {
    {"OneLine", "A maze game for two players\r\n", "A maze game for two players"},
    {"ArtBannerFirst",
     "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\r\n"
     "\xB1\xB2\xDB \xDF\xDC\xDF\xDC \xDB\xB2\xB1\r\n"
     "SPACE MAZE v2.1 - a maze game\r\nfor two players\r\n",
     "SPACE MAZE v2.1 - a maze game for two players"},
    {"RulesOfEqualsSigns",
     "==================================\r\n  DOOM WAD PACK  \r\n====================\r\n"
     "Ten new levels\r\n",
     "DOOM WAD PACK = Ten new levels"},
    {"ColouredArtFirst", "\x1B[1;34m\xDC\xDC\xDC\xDC\x1B[0m\r\n\x1B[33mQEDIT\x1B[0m 4.0 editor",
     "QEDIT 4.0 editor"},
    {"RunsOfOneSymbolFolded", "Best game ever!!!!! ***** five stars .........\r\n",
     "Best game ever! * five stars ."},
    {"TwoOfASymbolKept", "C++ sources -- v1.0..2.0", "C++ sources -- v1.0..2.0"},
    {"TenLinesOf45CutAtAWordEnd", TenLinesOf45(),
     "alpha bravo charlie delta echo foxtrot golf. bravo charlie delta echo foxtrot"},
    {"OneWordLongerThanTheField", std::string(100, 'x'), std::string(78, 'x')},
    {"ATitleSequenceWithSpacesDroppedWhole", "\x1B]0;my board title\x07GAME 1.0\r\n", "GAME 1.0"},
    {"OneWordLine", "\r\nUTILITY\r\n", "UTILITY"},
    {"ArtAtTheEndDropped", "QEDIT 4.0\r\n=====\r\neditor\r\n\xDB\xDB\xDB\xDB\r\n-=-=-\r\n",
     "QEDIT 4.0 = editor"},
    {"OnlyArt", "\xDB\xDB\xDB\r\n\xB0\xB1\xB2\r\n-=-=-=-\r\n", ""},
    {"AccentedLettersCount",
     "\xC4\xC4\xC4\r\n\x80"
     "a va\r\n",
     "\x80"
     "a va"},
    {"EndOfFileMarkEndsIt", "A maze\x1ASAUCE00 drawn by someone", "A maze"},
    {"ControlCharactersDropped", "A\x01 maze\x07 game\x00!"s, "A maze game!"},
    {"Empty", "", ""},
};
INSTANTIATE_TEST_SUITE_P(Shapes, ReadableDescriptionTest, testing::ValuesIn(kDizCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
