// A collection's description text made into a record's line of code page 437.
#include "upload/collection_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/case_name.h"

namespace {

// Both strings are raw bytes: the input may be UTF-8 or code page 437, the record is code page
// 437.
struct TextCase {
  std::string name;
  std::string bytes;
  std::string record;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class CollectionTextCases : public testing::TestWithParam<TextCase> {};

TEST_P(CollectionTextCases, GivesTheRecordsText) {
  EXPECT_EQ(CollectionText(GetParam().bytes).str(), GetParam().record);
}

// Valid UTF-8 is mapped letter by letter, C3 A9 to 82, and a letter the code page lacks becomes
// "?". Bytes that are not valid UTF-8, such as a lone 82 or the overlong C0 AF, are kept as code
// page 437. Blanks and control codes between words come out as one space, and 100 letters are cut
// to 78.
INSTANTIATE_TEST_SUITE_P(
    Table, CollectionTextCases,
    testing::Values(TextCase{"Ascii", "A maze game", "A maze game"},
                    TextCase{"Utf8MappedToCp437", "Caf\xc3\xa9 \xe2\x94\x80 na\xc3\xafve",
                             "Caf\x82 \xc4 na\x8bve"},
                    TextCase{"Utf8WithoutCp437Letter", "Snow \xe2\x98\x83", "Snow ?"},
                    TextCase{"Cp437KeptAsItIs", "Caf\x82 \xc4\xc4", "Caf\x82 \xc4\xc4"},
                    TextCase{"ControlCodesAndRunsOfBlanks", "A\tmaze\x1b  game \r", "A maze game"},
                    TextCase{"CutTo78", std::string(100, 'x'), std::string(78, 'x')},
                    TextCase{"OverlongIsNoUtf8", "\xc0\xaf", "\xc0\xaf"}),
    CaseName());

}  // namespace
