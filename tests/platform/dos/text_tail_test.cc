/*
 * Checks that the last line of a text file is found from the file's end. A table of small texts
 * covers line ends, end marks and the cut to a maximum length; further tests cover the error codes
 * and count the reads made on a large log. Each test has its own in-memory file system, and
 * LastLine() needs a successful Open() first.
 */
#include "platform/dos/text_tail.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/dos/dos.h"
#include "tests/fakes/fake_file_system.h"

namespace {

// In last, nullopt means the file has no line at all, while "" means its last line is empty.
struct TailCase {
  const char* name;
  std::string text;
  std::optional<std::string> last;  // cut to 10
};

// gtest finds this by argument type, so a failure shows the case's name and not its text of up to
// 9000 bytes and more.
void PrintTo(const TailCase& c, std::ostream* os) { *os << c.name; }

class TextTailTest : public testing::TestWithParam<TailCase> {
 protected:
  FakeFileSystem fs_;
  Dos dos_{fs_};
};

TEST_P(TextTailTest, FindsTheLastLine) {
  fs_.AddFile("/LOG.TXT", GetParam().text);
  TextTail tail(dos_);
  ASSERT_EQ(tail.Open("/log.txt"), kDosOk);
  // Starts with a value, so the cases expecting nullopt show that LastLine() clears it.
  std::optional<std::string> last = std::string("not read");
  EXPECT_EQ(tail.LastLine(10, &last), kDosOk);
  EXPECT_EQ(last, GetParam().last);
  EXPECT_EQ(tail.Close(), kDosOk);
}

// The "#7" at the end would show in the result if the cut kept the line's end and not its first
// ten bytes.
const std::string kLongLine = std::string(9000, 'x') + "#7";  // across three blocks

// In CrCrLf the first CR ends "one" and the CR LF after it ends an empty line, hence "". The names
// become test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextTailTest,
    testing::Values(TailCase{"Empty", "", std::nullopt}, TailCase{"CrLf", "one\r\ntwo\r\n", "two"},
                    TailCase{"NoLineEndAtTheEnd", "one\r\ntwo", "two"},
                    TailCase{"LoneLf", "one\ntwo\n", "two"},
                    TailCase{"LoneCr", "one\rtwo\r", "two"},
                    TailCase{"EmptyLastLine", "one\r\n\r\n", ""}, TailCase{"LfCr", "one\n\r", ""},
                    TailCase{"CrCrLf", "one\r\r\n", ""}, TailCase{"OnlyALineEnd", "\r\n", ""},
                    TailCase{"CutToMax", "a\r\n0123456789ABC\r\n", "0123456789"},
                    TailCase{"LongerThanABlock", "a\r\n" + kLongLine + "\r\n", "xxxxxxxxxx"},
                    TailCase{"MarkAfterTheLastLine", "one\r\ntwo\r\n\x1a", "two"},
                    TailCase{"MarkInTheLastLine", "one\r\ntwo\x1agarbage\r\n", "two"},
                    TailCase{"MarkAtTheLastLinesStart", "one\r\ntwo\r\n\x1agarbage", "two"},
                    TailCase{"OnlyAMark", "\x1a\r\n", std::nullopt},
                    TailCase{"MarksFurtherUpAreNotSought", "one\x1a\r\ntwo\r\n", "two"}),
    [](const testing::TestParamInfo<TailCase>& info) { return std::string(info.param.name); });

TEST(TextTailErrors, MissingFileAndNotOpen) {
  FakeFileSystem fs;
  Dos dos{fs};
  TextTail tail(dos);
  EXPECT_EQ(tail.Open("/none.txt"), kDosFileNotFound);
  std::optional<std::string> last;
  EXPECT_EQ(tail.LastLine(80, &last), kDosFileNotOpen);
  EXPECT_EQ(tail.Close(), kDosFileNotOpen);
}

// Opening another file closes the one open: a failure of that close is reported, not
// dropped, and nothing is open after it.
TEST(TextTailErrors, AFailedCloseOfTheFileBeforeIsReportedByTheNextOpen) {
  FakeFileSystem fs;
  Dos dos{fs};
  fs.AddFile("/a.log", "a\r\n");
  fs.AddFile("/b.log", "b\r\n");
  TextTail tail(dos);
  ASSERT_EQ(tail.Open("/a.log"), kDosOk);
  // Both files exist, so the error from the second Open() can only come from closing the first.
  fs.fail_next["Close"] = EIO;
  EXPECT_EQ(tail.Open("/b.log"), kDosWriteFault);
  EXPECT_EQ(tail.Close(), kDosFileNotOpen);
}

// A log of 8 MB is read from its end: the blocks of its last line and the line itself.
TEST(TextTailCost, ReadsOnlyTheBlocksOfTheLastLine) {
  FakeFileSystem fs;
  // Each filler line is 32 bytes, so the loop stops at exactly 8 MiB after 262144 lines; the line
  // added next differs from them all.
  std::string log;
  while (log.size() < (8u << 20)) log += "04-05-92 10:02 SOMEONE ELSE #0\r\n";
  log += "04-05-92 10:05 JOHN SMITH #1\r\n";
  fs.AddFile("/CALLERS.LOG", log);
  Dos dos{fs};
  TextTail tail(dos);
  ASSERT_EQ(tail.Open("/CALLERS.LOG"), kDosOk);
  std::optional<std::string> last;
  ASSERT_EQ(tail.LastLine(80, &last), kDosOk);
  EXPECT_EQ(last, "04-05-92 10:05 JOHN SMITH #1");
  EXPECT_LE(fs.Count("ReadAt"), 3);
}

}  // namespace
