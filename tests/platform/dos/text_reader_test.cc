// TextReader on the in-memory file system.
#include "platform/dos/text_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/fake_file_system.h"

namespace {

class TextReaderTest : public testing::Test {
 protected:
  FakeFileSystem fs_;
  Dos dos_{fs_};
};

// Reads the file to its end in lines cut to max. The checks are EXPECT since gtest's ASSERT macros
// return no value and would not compile here. After a failed open the loop still ends, as AtEnd()
// is true with nothing open.
std::vector<std::string> Lines(Dos& dos, std::string_view path, size_t max) {
  TextReader reader(dos);
  EXPECT_EQ(reader.Open(path), kDosOk);
  std::vector<std::string> lines;
  while (!reader.AtEnd()) lines.push_back(reader.ReadLine(max));
  EXPECT_EQ(reader.Close(), kDosOk);
  return lines;
}

struct LinesCase {
  const char* text;
  size_t max;
  std::vector<std::string> lines;
};

TEST_F(TextReaderTest, LineEndsAndEndOfFileMark) {
  // A hex escape takes in every hex digit that follows, so text put right after \x1A must not
  // start with 0-9 or a-f.
  const LinesCase cases[] = {
      {"one\r\ntwo\r\n", 80, {"one", "two"}},
      {"one\ntwo", 80, {"one", "two"}},
      {"one\rtwo\r", 80, {"one", "two"}},
      {"one\r\n\r\nthree", 80, {"one", "", "three"}},
      {"one\n\rtwo", 80, {"one", "", "two"}},  // LF then a lone CR
      {"one\r\ntwo\x1Athree\r\n", 80, {"one", "two"}},
      {"\x1A", 80, {}},
      {"", 80, {}},
      {"abcdef\r\nxy", 3, {"abc", "xy"}},  // cut, and the rest of the line skipped
  };
  for (const LinesCase& c : cases) {
    fs_.AddFile("/t.txt", c.text);
    EXPECT_EQ(Lines(dos_, "/T.TXT", c.max), c.lines) << testing::PrintToString(c.text);
  }
}

// The second Read gets only "ef" and the third nothing, as neither crosses the CR LF.
// SkipLineEnd() then takes both bytes as one line end, so its second call stands at 'x' and
// returns false.
TEST_F(TextReaderTest, ReadStopsBeforeTheLineEnd) {
  fs_.AddFile("/t.txt", "abcdef\r\nxyz");
  TextReader reader(dos_);
  ASSERT_EQ(reader.Open("/t.txt"), kDosOk);
  EXPECT_EQ(reader.Read(4), "abcd");
  EXPECT_EQ(reader.Read(10), "ef");
  EXPECT_EQ(reader.Read(10), "");
  EXPECT_TRUE(reader.SkipLineEnd());
  EXPECT_FALSE(reader.SkipLineEnd());
  EXPECT_EQ(reader.Read(10), "xyz");
  EXPECT_TRUE(reader.AtEnd());
}

TEST_F(TextReaderTest, ReaderErrors) {
  TextReader reader(dos_);
  EXPECT_EQ(reader.Open("/none.txt"), kDosFileNotFound);
  EXPECT_EQ(reader.Open("/nope/none.txt"), kDosPathNotFound);
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.Close(), kDosFileNotOpen);
}

}  // namespace
