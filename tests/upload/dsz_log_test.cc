/*
 * Checks how a DSZ transfer log decides which uploads arrived whole. ParseDszLine takes one line
 * apart, ReadDszLog folds the lines into one entry for each file and tells the caller which were
 * found, and WhyNotReceived compares an entry with the size on disk. The tests follow that path,
 * the middle one with a fake disk and a remote caller so that the text sent can be checked.
 */
#include "upload/dsz_log.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/door_fixture.h"

namespace {

// The path is what follows the counts, less a number at its end: /up/2024 12 gives /up/2024. If a
// single word is left it is the path even when it is a number, as 1234 shows. Spaces inside the
// path are kept, and a lower-case status letter is raised.
TEST(DszLogTest, ALineGivesItsStatusBytesAndPath) {
  struct Case {
    std::string name;
    std::string line;
    std::optional<DszLine> parsed;
  } cases[] = {
      {"Zmodem", "Z  46532 19200 bps 1844 cps   0 errors    74 1024 C:\\UPLOAD\\GAME.ZIP 1234",
       DszLine{'Z', 46532, "C:\\UPLOAD\\GAME.ZIP"}},
      {"HostPathWithSpaces",
       "Z   2048 115200 bps 11520 cps   0 errors     0 1024 /srv/bbs/upload/Long File Name.txt -1",
       DszLine{'Z', 2048, "/srv/bbs/upload/Long File Name.txt"}},
      {"NoSerial", "R 100 2400 bps 230 cps 0 errors 0 128 /srv/bbs/upload/A.TXT",
       DszLine{'R', 100, "/srv/bbs/upload/A.TXT"}},
      {"Error", "E   1024 19200 bps  900 cps   3 errors     0 1024 /up/BAD.ZIP 7",
       DszLine{'E', 1024, "/up/BAD.ZIP"}},
      {"LostCarrier", "L      0 2400 bps    0 cps   0 errors     0  128 /up/GONE.ZIP 7",
       DszLine{'L', 0, "/up/GONE.ZIP"}},
      {"LowerCaseLetter", "z 10 1 bps 1 cps 0 errors 0 1 /up/x.zip 0",
       DszLine{'Z', 10, "/up/x.zip"}},
      {"CrLfAndTabs", "Z\t10 1 bps 1 cps 0 errors 0 1 /up/x.zip 0\r",
       DszLine{'Z', 10, "/up/x.zip"}},
      {"NumberedFileName", "Z 10 1 bps 1 cps 0 errors 0 1 /up/2024 12",
       DszLine{'Z', 10, "/up/2024"}},
      {"NoPath", "Z 10 1 bps 1 cps 0 errors 0 1", std::nullopt},
      {"OneWordIsThePath", "Z 10 1 bps 1 cps 0 errors 0 1 1234", DszLine{'Z', 10, "1234"}},
      {"BytesNotANumber", "Z 1x 1 bps 1 cps 0 errors 0 1 /up/x.zip 0", std::nullopt},
      {"StatusNotALetter", "ZZ 10 1 bps 1 cps 0 errors 0 1 /up/x.zip 0", std::nullopt},
      {"Empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<DszLine> parsed = ParseDszLine(c.line);
    // Stops the test before an empty optional could be dereferenced below.
    ASSERT_EQ(parsed.has_value(), c.parsed.has_value()) << c.name;
    if (!parsed) continue;
    EXPECT_EQ(parsed->status, c.parsed->status) << c.name;
    EXPECT_EQ(parsed->bytes, c.parsed->bytes) << c.name;
    EXPECT_EQ(parsed->path, c.parsed->path) << c.name;
  }
}

struct DszLogReadTest : testing::Test {
  DoorFixture f;
  std::vector<TransferLogEntry> entries;
  DszLogReadTest() {
    f.file_system.AddDir("/tmp");
    // The announcements are compared through f.line.sent, so the door has to be on a remote line.
    f.GoRemote();
  }
};

TEST_F(DszLogReadTest, EachFileOnceTheLastLineWinningAndTheWholeOnesAnnounced) {
  f.file_system.AddFile("/tmp/dsz.log",
                        "E   1000 19200 bps  900 cps   3 errors 0 1024 /up/GAME.ZIP 7\r\n"
                        "garbage\r\n"
                        "Z   3000 19200 bps 1800 cps   0 errors 0 1024 /up/GAME.ZIP 7\r\n"
                        "L      0 19200 bps    0 cps   0 errors 0 1024 /up/My Notes.txt 7\r\n");
  // GAME.ZIP fails first and then arrives, so its one entry takes the later status and size. The
  // garbage line adds no entry and does not stop the reading.
  ReadDszLog(f.door, f.dos, "/tmp/dsz.log", entries);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].host_name, "GAME.ZIP");
  EXPECT_FALSE(entries[0].failed);
  EXPECT_EQ(entries[0].bytes, 3000);
  EXPECT_EQ(entries[1].host_name, "My Notes.txt");
  // The entry holds the name twice: host_name as the log spells it, FileName in upper case.
  EXPECT_EQ(entries[1].FileName, "MY NOTES.TXT");
  EXPECT_TRUE(entries[1].failed);
  // Sent once, although the log has two lines for GAME.ZIP, and not at all for the file that
  // failed.
  EXPECT_EQ(f.line.sent, "GAME.ZIP found.\r\n");
}

TEST_F(DszLogReadTest, AMissingLogReportsNothingTransferred) {
  // An entry left from before, to show that the list is emptied even when there is no log to read.
  entries.push_back({});
  ReadDszLog(f.door, f.dos, "/tmp/none.log", entries);
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(f.line.sent, "");
}

TEST(DszLogTest, OnlyAFileReceivedWholeIsTheCallers) {
  TransferLogEntry whole;
  whole.bytes = 3000;
  // The same size as the whole one, so the failed flag alone accounts for the refusal.
  TransferLogEntry failed = whole;
  failed.failed = true;
  // An empty text means the file was received. Otherwise the text is the reason, and a null entry
  // stands for a file the log does not mention.
  EXPECT_EQ(WhyNotReceived(&whole, 3000), "");
  EXPECT_EQ(WhyNotReceived(&whole, 2000), "the transfer log reports 3000 bytes received, not 2000");
  EXPECT_EQ(WhyNotReceived(&failed, 3000), "the transfer log reports it failed");
  EXPECT_EQ(WhyNotReceived(nullptr, 3000), "the transfer log does not name it");
}

}  // namespace
