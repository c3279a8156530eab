// TextAppender on the in-memory file system: whole lines at the end, whatever other nodes do.
#include "platform/dos/text_appender.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fakes/fake_file_system.h"

namespace {

class TextAppenderTest : public testing::Test {
 protected:
  FakeFileSystem fs_;
  Dos dos_{fs_};
};

TEST_F(TextAppenderTest, AppenderWritesWholeLinesAtTheEnd) {
  fs_.AddFile("/log/sysop.log", "old\r\n");
  TextAppender mine(dos_);
  TextAppender other(dos_);
  ASSERT_EQ(mine.Open("/LOG/SYSOP.LOG"), kDosOk);
  ASSERT_EQ(other.Open("/LOG/SYSOP.LOG"), kDosOk);
  ASSERT_EQ(mine.WriteLine(" - one"), kDosOk);
  ASSERT_EQ(other.WriteLine(" - two"), kDosOk);
  ASSERT_EQ(mine.WriteLine(""), kDosOk);
  EXPECT_EQ(fs_.Contents("/log/sysop.log"), "old\r\n - one\r\n - two\r\n\r\n");
  EXPECT_EQ(fs_.Count("Append"), 3);  // one write a line
  EXPECT_EQ(mine.Close(), kDosOk);
  EXPECT_EQ(mine.WriteLine("x"), kDosFileNotOpen);
}

struct CutCase {
  std::string before;
  std::string after;
};

// A last line left without its end (a writer killed within it) is ended as well.
TEST_F(TextAppenderTest, AppenderCutsAtAnEndMarkInTheLast128BytesAndEndsTheLastLine) {
  const CutCase cases[] = {
      {"abc\x1A", "abc\r\n"},
      {"abc\x1A\x1A\x1Axyz", "abc\r\n"},  // at the first mark
      {"\x1A", ""},
      {"abc", "abc\r\n"},
      {"abc\r\n", "abc\r\n"},
      {"abc\r", "abc\r\n"},
      {"abc\n", "abc\n"},
      {"abc\r\n\x1A", "abc\r\n"},
      {"", ""},
      {std::string("\x1A").append(127, 'x'), ""},
      // A mark too far back is left.
      {std::string("\x1A").append(128, 'x'), std::string("\x1A").append(128, 'x').append("\r\n")},
      {std::string(200, 'x') + "\x1A" + "yy", std::string(200, 'x').append("\r\n")},
  };
  // On a local file system and on one that other machines may write.
  for (bool local : {true, false}) {
    fs_.local = local;
    for (const CutCase& c : cases) {
      fs_.AddFile("/sysop.log", c.before);
      TextAppender appender(dos_);
      ASSERT_EQ(appender.Open("/SYSOP.LOG"), kDosOk);
      EXPECT_EQ(fs_.Contents("/sysop.log"), c.after) << testing::PrintToString(c.before) << local;
      ASSERT_EQ(appender.WriteLine("new"), kDosOk);
      EXPECT_EQ(fs_.Contents("/sysop.log"), std::string(c.after).append("new\r\n"));
    }
  }
}

// On a local file system another node's line may show half-written while it is being
// appended: a last line is ended only when the file stays put while it is looked at.
TEST_F(TextAppenderTest, AppenderLeavesALineStillBeingWritten) {
  struct Case {
    std::vector<std::string> written;  // by another node, one at each look at the size
    std::string after;
  };
  const Case cases[] = {
      {{}, "abc\r\n"},                           // a line cut off: ended
      {{"-\r\n"}, "abc-\r\n"},                   // ended by its writer meanwhile
      {{"-", "-\r\nxyz"}, "abc--\r\nxyz\r\n"},   // a new cut line: ended
      {std::vector<std::string>(100, "-"), ""},  // written all along: left without an end
  };
  for (const Case& c : cases) {
    fs_.AddFile("/sysop.log", "abc");
    size_t looks = 0;
    fs_.on_call = [&](std::string_view operation) {
      if (operation != "StatSize") return;
      const size_t look = looks++;
      if (look == 0 || look > c.written.size()) return;
      fs_.AddFile("/sysop.log", fs_.Contents("/sysop.log") + c.written[look - 1]);
    };
    TextAppender appender(dos_);
    ASSERT_EQ(appender.Open("/SYSOP.LOG"), kDosOk);
    fs_.on_call = nullptr;
    const std::string after = fs_.Contents("/sysop.log");
    if (c.after.empty()) {
      EXPECT_EQ(after.find('\r'), std::string::npos) << after;
    } else {
      EXPECT_EQ(after, c.after) << c.written.size();
    }
  }
}

TEST_F(TextAppenderTest, AppenderNeedsAnExistingFile) {
  fs_.AddDir("/log");
  TextAppender appender(dos_);
  EXPECT_EQ(appender.Open("/log/SYSOP.LOG"), kDosFileNotFound);
  EXPECT_FALSE(fs_.Exists("/log/SYSOP.LOG"));
  fs_.AddFile("/log/sysop.log");
  fs_.capacity = 3;
  ASSERT_EQ(appender.Open("/log/SYSOP.LOG"), kDosOk);
  EXPECT_EQ(appender.WriteLine("long line"), kDosDiskFull);
}

// Opening another file closes the one open: a failure of that close is reported, not
// dropped, and nothing is open after it.
TEST_F(TextAppenderTest, AFailedCloseOfTheFileBeforeIsReportedByTheNextOpen) {
  fs_.AddFile("/log/a.log");
  fs_.AddFile("/log/b.log");
  TextAppender appender(dos_);
  ASSERT_EQ(appender.Open("/log/a.log"), kDosOk);
  fs_.fail_next["Close"] = EIO;
  EXPECT_EQ(appender.Open("/log/b.log"), kDosWriteFault);
  EXPECT_EQ(appender.Close(), kDosFileNotOpen);
}

TEST_F(TextAppenderTest, AppenderLeavesNoPartOfALineOnAFullDisk) {
  fs_.AddFile("/sysop.log", "old\r\n");
  fs_.capacity = 10;
  TextAppender appender(dos_);
  ASSERT_EQ(appender.Open("/SYSOP.LOG"), kDosOk);
  EXPECT_EQ(appender.WriteLine("a line too long for the disk"), kDosDiskFull);
  EXPECT_EQ(fs_.Contents("/sysop.log"), "old\r\n");
  EXPECT_EQ(appender.WriteLine("ok"), kDosOk);
  EXPECT_EQ(fs_.Contents("/sysop.log"), "old\r\nok\r\n");
}

// On a file system other machines may share, each line goes at the size asked under the
// log's lock and is flushed before the lock goes; the handle writes at offsets, not at
// the end the kernel knows.
TEST_F(TextAppenderTest, OnASharedFileSystemALineGoesAtTheSizeAskedUnderTheLock) {
  fs_.local = false;
  fs_.AddFile("/log/sysop.log", "old\r\n\x1A");
  TextAppender mine(dos_);
  TextAppender other(dos_);
  ASSERT_EQ(mine.Open("/LOG/SYSOP.LOG"), kDosOk);
  EXPECT_EQ(fs_.Contents("/log/sysop.log"), "old\r\n");  // cut at the mark, and flushed
  EXPECT_EQ(fs_.Count("Flush"), 1);
  ASSERT_EQ(other.Open("/LOG/SYSOP.LOG"), kDosOk);
  size_t first = fs_.calls.size();
  ASSERT_EQ(mine.WriteLine(" - one"), kDosOk);
  const std::string handle = fs_.calls[first].substr(fs_.calls[first].find(' '));
  std::vector<std::string> expected;
  for (const char* operation : {"Lock", "StatSize", "WriteAt", "Flush", "Unlock"}) {
    expected.push_back(std::string(operation).append(handle));
  }
  EXPECT_EQ(std::vector<std::string>(fs_.calls.begin() + static_cast<std::ptrdiff_t>(first),
                                     fs_.calls.end()),
            expected);
  ASSERT_EQ(other.WriteLine(" - two"), kDosOk);
  ASSERT_EQ(mine.WriteLine(" - three"), kDosOk);
  EXPECT_EQ(fs_.Contents("/log/sysop.log"), "old\r\n - one\r\n - two\r\n - three\r\n");
  EXPECT_EQ(fs_.Count("Append"), 0);
  // A full disk leaves no part of a line; a lock lost leaves the file as it was.
  fs_.capacity = fs_.Contents("/log/sysop.log").size() + 4;
  EXPECT_EQ(mine.WriteLine("too long for the disk"), kDosDiskFull);
  fs_.capacity = UINT64_MAX;
  fs_.fail_next["Lock"] = EACCES;
  EXPECT_EQ(mine.WriteLine("after the lock is lost"), kDosAccessDenied);
  EXPECT_EQ(fs_.Contents("/log/sysop.log"), "old\r\n - one\r\n - two\r\n - three\r\n");
}

// A size query under the log's lock that fails (a full disk or quota, as a FUSE file
// system can report for it) writes nothing and shortens nothing: the log is never cut
// back to a size that was not read.
struct SizeQueryCase {
  int error;  // the host's
  int dos_error;
};

class SizeQueryFault : public TextAppenderTest,
                       public testing::WithParamInterface<SizeQueryCase> {};

TEST_P(SizeQueryFault, LeavesTheLogWholeAndReportsIt) {
  fs_.local = false;
  fs_.AddFile("/log/sysop.log", "Board started\r\n - a line\r\n");
  TextAppender log(dos_);
  ASSERT_EQ(log.Open("/LOG/SYSOP.LOG"), kDosOk);
  fs_.fail_next["StatSize"] = GetParam().error;
  EXPECT_EQ(log.WriteLine(" - the next line"), GetParam().dos_error);
  EXPECT_EQ(fs_.Contents("/log/sysop.log"), "Board started\r\n - a line\r\n");
  EXPECT_EQ(fs_.Count("Truncate"), 0);
}

INSTANTIATE_TEST_SUITE_P(Errors, SizeQueryFault,
                         testing::Values(SizeQueryCase{ENOSPC, kDosDiskFull},
                                         SizeQueryCase{EIO, kDosReadFault},
                                         SizeQueryCase{EACCES, kDosAccessDenied}),
                         [](const testing::TestParamInfo<SizeQueryCase>& info) {
                           return "Error" + std::to_string(info.param.dos_error);
                         });

}  // namespace
