/*
 * Checks the helpers that compute record fields and compose log lines by calling them directly
 * with fixed values, without a board on disk or a run of FileUploads. Tables cover rounding, dates
 * and clock times, and a last test compares whole log lines.
 */
#include "upload/filing_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The file_uploads_test.cc tests have a SizeCase with other member types; the unnamed namespaces
// keep the two apart if both are linked into one program.
struct SizeCase {
  uint32_t size;
  uint16_t blocks;
  int64_t kilobytes;
};

class SizeFieldsTest : public testing::TestWithParam<SizeCase> {};

TEST_P(SizeFieldsTest, RoundHalvesUp) {
  EXPECT_EQ(SizeBlocks(GetParam().size), GetParam().blocks);
  EXPECT_EQ(Kilobytes(GetParam().size), GetParam().kilobytes);
}

// Exactly half a unit rounds up: 64 of 128 bytes make 1 block, 512 of 1024 make 1 kilobyte. For
// 4294967295 bytes, adding 512 in 32 bits would wrap to 511 and give 0 instead of 4194304.
INSTANTIATE_TEST_SUITE_P(
    Table, SizeFieldsTest,
    testing::Values(SizeCase{0, 0, 0}, SizeCase{63, 0, 0}, SizeCase{64, 1, 0}, SizeCase{100, 1, 0},
                    SizeCase{511, 4, 0}, SizeCase{512, 4, 1}, SizeCase{600, 5, 1},
                    SizeCase{1536, 12, 2}, SizeCase{8388543, 65535, 8192},
                    // The block count no longer fits 16 bits: it stays at the largest value.
                    SizeCase{8388544, 65535, 8192}, SizeCase{40000000, 65535, 39063},
                    SizeCase{4294967295u, 65535, 4194304}),
    [](const testing::TestParamInfo<SizeCase>& info) {
      return "Bytes" + std::to_string(info.param.size);
    });

struct DateCase {
  DosDate date;
  const char* text;
};

class UploadDateTextTest : public testing::TestWithParam<DateCase> {};

TEST_P(UploadDateTextTest, WritesMonthDayAndTwoDigitYear) {
  EXPECT_EQ(UploadDateText(GetParam().date), GetParam().text);
}

// Month, day and year are padded to two digits, so 2000 gives 00 and 2009 gives 09.
INSTANTIATE_TEST_SUITE_P(Table, UploadDateTextTest,
                         testing::Values(DateCase{{1992, 4, 5, 0}, "04/05/92"},
                                         DateCase{{1999, 12, 31, 0}, "12/31/99"},
                                         DateCase{{2000, 1, 1, 0}, "01/01/00"},
                                         DateCase{{2026, 1, 9, 0}, "01/09/26"},
                                         DateCase{{2009, 10, 10, 0}, "10/10/09"}),
                         [](const testing::TestParamInfo<DateCase>& info) {
                           const DosDate& d = info.param.date;
                           // Built from the numbers because the slashes in the date text are not
                           // allowed in a gtest name.
                           return "Month" + std::to_string(d.month) + "Day" +
                                  std::to_string(d.day) + "Year" + std::to_string(d.year);
                         });

struct TotalsCase {
  int hour;
  int minute;
  const char* clock;
};

class TotalsLineTest : public testing::TestWithParam<TotalsCase> {};

TEST_P(TotalsLineTest, UsesTheTwelveHourClock) {
  // The 42 seconds must neither appear in the line nor round the minute up.
  DosTime time{GetParam().hour, GetParam().minute, 42, 0};
  EXPECT_EQ(TotalsLine(2, 3, time),
            std::string(" - Totaling 2 files in 3 Kbytes - finished ") + GetParam().clock);
}

// Hour 0 and hour 12 both print as 12, and 13:10 becomes 1:10 pm. Minutes keep a leading zero,
// hours do not.
INSTANTIATE_TEST_SUITE_P(
    Table, TotalsLineTest,
    testing::Values(TotalsCase{14, 5, "2:05 pm"}, TotalsCase{9, 30, "9:30 am"},
                    TotalsCase{23, 59, "11:59 pm"}, TotalsCase{10, 7, "10:07 am"},
                    TotalsCase{0, 5, "12:05 am"}, TotalsCase{12, 30, "12:30 pm"},
                    TotalsCase{1, 0, "1:00 am"}, TotalsCase{13, 10, "1:10 pm"}),
    [](const testing::TestParamInfo<TotalsCase>& info) {
      return "Hour" + std::to_string(info.param.hour) + "Minute" +
             std::to_string(info.param.minute);
    });

TEST(FilingFieldsTest, LogLinesCarryNameAndKilobytes) {
  EXPECT_EQ(DuplicateLine("FOO.ZIP"), " - Tamberlo uploaded a duplicate FOO.ZIP");
  EXPECT_EQ(FiledLine("FOO.ZIP", 39063), " - Tamberlo uploaded \"FOO.ZIP\" = 39063K");
  // Directory and name are joined with nothing between them, so the directory must bring its own
  // slash.
  EXPECT_EQ(DebugMoveLine("/srv/files/", "FOO.ZIP"), "-- Tamber Debug: Rename /srv/files/FOO.ZIP");
  // 5000000000 does not fit in 32 bits, so the kilobyte total has to stay 64 bits wide up to the
  // text.
  EXPECT_EQ(TotalsLine(40000, 5000000000, DosTime{0, 0, 0, 0}),
            " - Totaling 40000 files in 5000000000 Kbytes - finished 12:00 am");
}

}  // namespace
