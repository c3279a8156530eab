#include "upload/caller_number.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/case_name.h"
#include "tests/support/door_fixture.h"

namespace {

struct LineCase {
  const char* name;
  const char* line;
  std::optional<int16_t> number;
};

class CallerNumberFromLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(CallerNumberFromLineTest, TakesTheFirstHashWordFromTheFourthOn) {
  EXPECT_EQ(CallerNumberFromLine(GetParam().line), GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CallerNumberFromLineTest,
    testing::Values(LineCase{"HashWordBeforeTheSpeed", "04-05-92 10:15 JOHN SMITH #12 2400", 12},
                    LineCase{"HashWordLast", "04-05-92 10:15 JOHN #5", 5},
                    // The number ends at a space: the next word is never joined onto it.
                    LineCase{"ProtocolWordNotJoined", "04-05-92 10:15 JOHN #5 Xmodem", 5},
                    LineCase{"SpeedWordNotJoined", "04-05-92 10:15 JOHN #1 14400", 1},
                    LineCase{"FirstOfTwoHashWords", "04-05-92 10:15 JOHN #7 #8", 7},
                    LineCase{"PaddingSpacesSkipped", "04-05-92 10:15 JOHN #  4 9", 4},
                    // Every digit counts: #1001 is never caller 100, #0001 never 0.
                    LineCase{"FourDigits", "04-05-92 10:15 JOHN #1001 2400", 1001},
                    LineCase{"FiveDigits", "04-05-92 10:15 JOHN #12345", 12345},
                    LineCase{"LeadingZeros", "04-05-92 10:15 JOHN #0001", 1},
                    LineCase{"LargestRecordNumber", "A B C #32767", 32767},
                    LineCase{"RecordZero", "04-05-92 10:15 JOHN #0", 0},
                    LineCase{"FourthWordIsTheFirstLookedAt", "A B C #3", 3},
                    LineCase{"ThirdWordNotLookedAt", "A B #2 D #9", 9},
                    // A number that begins before column 80 is read to its end.
                    LineCase{"DigitsPastColumn80",
                             "04-05-92 10:15 JOHN SMITH                                          "
                             "          #12345 2400",
                             12345},
                    // No record number: no caller rather than a wrong one.
                    LineCase{"NegativeNumber", "A B C #-1", std::nullopt},
                    LineCase{"SignedNumber", "A B C #+1", std::nullopt},
                    LineCase{"HexadecimalNumber", "A B C #$10", std::nullopt},
                    LineCase{"TooLargeForARecordNumber", "A B C #32768", std::nullopt},
                    LineCase{"FarTooLarge", "A B C #99999999999999999999", std::nullopt},
                    LineCase{"HashWordPastColumn80",
                             "04-05-92 10:15 JOHN SMITH                                          "
                             "             #12",
                             std::nullopt},
                    // What follows the "#" is not a number: no caller, not record 0.
                    LineCase{"LetterAfterTheDigits", "04-05-92 10:15 JOHN #5X", std::nullopt},
                    LineCase{"NothingAfterTheHash", "A B C #", std::nullopt},
                    LineCase{"DigitPastThreeCharacters", "A B C #   7", std::nullopt},
                    // No caller named: the run must not guess one.
                    LineCase{"NoHashWord", "04-05-92 10:15 JOHN SMITH 2400", std::nullopt},
                    LineCase{"HashInTheFirstWord", "#12 B C D", std::nullopt},
                    LineCase{"HashInTheThirdWord", "A B #3", std::nullopt},
                    LineCase{"EmptyLine", "", std::nullopt},
                    LineCase{"OnlySpaces", "      ", std::nullopt}),
    CaseName());

// A log that grew for years costs what a short one does: only its end is read.
TEST(FindCallerNumberTest, ReadsALongLogFromItsEnd) {
  DoorFixture f;
  std::string log;
  while (log.size() < (8u << 20)) log += "04-05-92 10:02 SOMEONE ELSE #0\r\n";
  log += "04-05-92 10:05 JOHN SMITH #1\r\n";
  f.file_system.AddDir("/logs");
  f.file_system.AddFile("/logs/CALLERS.LOG", log);
  EXPECT_EQ(FindCallerNumber(f.dos, f.console, "/logs/"), 1);
  EXPECT_LE(f.file_system.Count("ReadAt"), 3);
}

}  // namespace
