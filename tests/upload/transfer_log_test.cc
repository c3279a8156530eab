/*
 * Feeds ReadTransferLog hand-built bytes of BETA.LOG from a fake file system and checks the
 * entries collected, the text sent to the caller and the text on the local screen. MatchUpload
 * then looks up names in those entries. Entry lays out the fixed columns and Received wraps it for
 * a received file. A case stores its log first, then calls Read, then looks at the entries.
 */
#include "upload/transfer_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/door_fixture.h"
#include "upload/code_sites.h"

namespace {

// One entry of the log: columns 1-8 unused, 9 the direction, 10-87 the path column,
// 90-168 the description column, padded with spaces to width.
std::string Entry(char direction, std::string_view path, std::string_view description = "",
                  size_t width = 168) {
  // Built at full length first, because replace throws when its position lies past the end; the
  // resize at the end then cuts or pads to width. Indexes are one less than the columns, so the
  // direction in column 9 is at 8.
  std::string entry(std::max<size_t>(width, 168), ' ');
  entry.replace(0, 8, "12:00:00");
  entry[8] = direction;
  entry.replace(9, path.size(), path);
  // Replaces as many characters as it puts in, so the columns after it do not move.
  entry.replace(89, description.size(), description);
  entry.resize(width);
  return entry;
}

// The log's path column carries one closing character after the name.
std::string Received(std::string_view path, std::string_view description = "") {
  return Entry('R', std::string(path) + "\"", description);
}

// F1.ZIP, F2.ZIP, ... (Built by appending: GCC 12 warns wrongly about "F" + std::string.)
std::string Numbered(int i) {
  std::string name(1, 'F');
  name += std::to_string(i);
  return name + ".ZIP";
}

struct TransferLogTest : testing::Test {
  DoorFixture f;
  std::vector<TransferLogEntry> entries;

  TransferLogTest() {
    f.file_system.AddDir("/B");
    // The cases compare what the caller is sent, so the session has to be remote before the log is
    // read.
    f.GoRemote();
  }
  void Log(const std::string& bytes) { f.file_system.AddFile("/B/BETA.LOG", bytes); }
  void Read() { ReadTransferLog(f.door, f.dos, entries); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const TransferLogEntry& e : entries) names.push_back(e.FileName.str());
    return names;
  }
};

// The sent file between the two received ones gives neither an entry nor an announcement. The last
// entry ends in a line feed alone, which closes it as well as CR LF does.
TEST_F(TransferLogTest, EntriesAsLinesAreAnnouncedToTheCallerInOrder) {
  Log(Received("C:\\UPLOAD\\FOO.ZIP", "Foo utilities") + "\r\n" +
      Entry('S', "C:\\FILES\\SENT.ZIP\"", "sent to the caller") + "\r\n" +
      Received("C:\\UPLOAD\\BAR.ARC", "Bar game") + "\n");
  Read();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].FileName, "FOO.ZIP");
  EXPECT_EQ(entries[0].Description, "Foo utilities");
  EXPECT_EQ(entries[1].FileName, "BAR.ARC");
  EXPECT_EQ(entries[1].Description, "Bar game");
  EXPECT_EQ(f.line.sent, "FOO.ZIP found.\r\nBAR.ARC found.\r\n");
  // The reading notice is for the local screen only.
  EXPECT_EQ(f.Shown(), "Reading Beta.log...\r\nFOO.ZIP found.\r\nBAR.ARC found.\r\n");
}

// The first two entries are padded to exactly 236 characters, so the next begins right where the
// run ends; the third is shorter and is closed by the end of the file.
TEST_F(TransferLogTest, EntriesWithNothingBetweenThemAreReadInRunsOf236) {
  Log(Entry('R', "C:\\UPLOAD\\ONE.ZIP\"", "first", 236) +
      Entry('R', "C:\\UPLOAD\\TWO.ZIP\"", "second", 236) + Received("C:\\UPLOAD\\THREE.ZIP"));
  Read();
  EXPECT_EQ(Names(), (std::vector<std::string>{"ONE.ZIP", "TWO.ZIP", "THREE.ZIP"}));
  EXPECT_EQ(entries[1].Description, "second");
  EXPECT_EQ(entries[2].Description, "");
}

TEST_F(TransferLogTest, LineLongerThan236GoesOnAsTheNextEntry) {
  Log(Entry('R', "C:\\UPLOAD\\ONE.ZIP\"", "first", 236) + "12:00:00R" + "\r\n" +
      Received("C:\\UPLOAD\\TWO.ZIP") + "\r\n");
  Read();
  // The 9 characters after the 236th are an entry of their own: received, no path.
  EXPECT_EQ(Names(), (std::vector<std::string>{"ONE.ZIP", "", "TWO.ZIP"}));
}

// In the plain cases the name is what follows the last backslash, slash or colon, less one
// character and in upper case. The entry keeps 12 characters of it, but the caller is told the
// whole name: VERYLONGNAME is stored and VERYLONGNAME.ZIP announced.
TEST_F(TransferLogTest, FileNameIsTheLastWordOfThePathLessItsLastCharacter) {
  struct Case {
    std::string path_column;
    std::string file_name;
    std::string shown;
  } cases[] = {
      {"C:\\UPLOAD\\FOO.ZIP\"", "FOO.ZIP", "FOO.ZIP"},
      {"C:\\UPLOAD\\FOO.ZIP", "FOO.ZI", "FOO.ZI"},  // nothing after the name
      {"c:\\upload\\foo.zip\"", "FOO.ZIP", "FOO.ZIP"},
      {"FOO.ZIP\"", "FOO.ZIP", "FOO.ZIP"},
      {"A:FOO.ZIP\"", "FOO.ZIP", "FOO.ZIP"},
      {"C:\\UPLOAD\\FOO.ZIP X", "FOO.ZIP ", "FOO.ZIP "},  // ends in a space: never matches
      {"C:\\UPLOAD\\VERYLONGNAME.ZIP\"", "VERYLONGNAME", "VERYLONGNAME.ZIP"},
      {"C:\\\"", "C  ", "C  "},  // the spaces after the last word stay
      {"\\\"", "", ""},          // no word: " found." alone
      {"", "", ""},
      {"/srv/bbs/upload/NOTES.TXT\"", "NOTES.TXT", "NOTES.TXT"},  // a host path
      {"C:/UPLOAD/notes.txt\"", "NOTES.TXT", "NOTES.TXT"},
  };
  for (const Case& c : cases) {
    // A new fixture for each case, because the text sent is compared whole and would pile up over
    // the cases.
    DoorFixture fresh;
    fresh.file_system.AddDir("/B");
    fresh.GoRemote();
    fresh.file_system.AddFile("/B/BETA.LOG", Entry('R', c.path_column) + "\r\n");
    std::vector<TransferLogEntry> read;
    ReadTransferLog(fresh.door, fresh.dos, read);
    ASSERT_EQ(read.size(), 1u) << c.path_column;
    EXPECT_EQ(read[0].FileName, c.file_name) << c.path_column;
    EXPECT_EQ(fresh.line.sent, c.shown + " found.\r\n") << c.path_column;
  }
}

// Leading spaces are kept and trailing ones are not. The 79 characters begin with a capital, so a
// text taken from one column too far on would show; the last of them is dropped.
TEST_F(TransferLogTest, DescriptionLosesTrailingSpacesAndKeeps78Characters) {
  std::string full(79, 'd');
  full[0] = 'D';
  Log(Received("C:\\UPLOAD\\A.ZIP", "  two words  ") + "\r\n" +
      Received("C:\\UPLOAD\\B.ZIP", full) + "\r\n" +
      Entry('R', "C:\\UPLOAD\\C.ZIP\"", "cut short", 95) + "\r\n");
  Read();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Description, "  two words");
  EXPECT_EQ(entries[1].Description, full.substr(0, 78));
  EXPECT_EQ(entries[2].Description, "cut sh");  // the entry ends at column 95
}

// Control characters and NULs (a log padded with them) never reach a record.
TEST_F(TransferLogTest, ControlCharactersInPathAndDescriptionReadAsSpaces) {
  std::string padded_path = "C:\\UPLOAD\\A.ZIP\"" + std::string(20, '\0');
  // Joined from pieces: "\x07" directly before "bell" would take the "b" as a hex digit, and a NUL
  // inside a literal would end the string there. Each control character turns into one space, and
  // those at the end are then trimmed.
  std::string description = std::string(
                                "a\x07"
                                "bell\x1b[2J") +
                            '\0' + "and" + std::string(30, '\0');
  Log(Entry('R', padded_path, description) + "\r\n" +
      Received("C:\\UP\x01LOAD\\B.ZIP", "\x1d\x1f\x0bsep") + "\r\n");
  Read();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].FileName, "A.ZIP");
  EXPECT_EQ(entries[0].Description, "a bell [2J and");
  EXPECT_EQ(entries[1].FileName, "B.ZIP");
  EXPECT_EQ(entries[1].Description, "   sep");
}

// Entries 10, 20 and 30 are sent files, so F29 is the last one kept, and F31 to F35 are never
// reached.
TEST_F(TransferLogTest, OnlyTheFirst30EntriesAreReadReceivedOrNot) {
  std::string log;
  for (int i = 1; i <= 35; ++i) {
    std::string name = Numbered(i);
    log += (i % 10 == 0 ? Entry('S', name + "\"") : Received(name)) + "\r\n";
  }
  Log(log);
  Read();
  ASSERT_EQ(entries.size(), 27u);  // 30 lines, three of them sent files
  EXPECT_EQ(entries.front().FileName, "F1.ZIP");
  EXPECT_EQ(entries.back().FileName, "F29.ZIP");
}

// Two empty lines and one too short to have a direction use up three of the 30 places, which
// leaves room for 27 of the received files.
TEST_F(TransferLogTest, EmptyLinesAndShortEntriesAreSkippedButCount) {
  std::string log = "\r\n\r\n12:00\r\n";
  for (int i = 1; i <= 30; ++i) log += Received(Numbered(i)) + "\r\n";
  Log(log);
  Read();
  EXPECT_EQ(entries.size(), 27u);
}

TEST_F(TransferLogTest, EndOfFileMarkEndsTheLog) {
  Log(Received("ONE.ZIP") + "\r\n\x1A" + Received("TWO.ZIP") + "\r\n");
  Read();
  EXPECT_EQ(Names(), (std::vector<std::string>{"ONE.ZIP"}));
}

// No log is stored, so the open fails with file not found. The empty screen shows that the open
// comes before the reading notice.
TEST_F(TransferLogTest, MissingLogEndsTheProgramBeforeTheNotice) {
  EXPECT_TRUE(EndsWithRuntimeError([&] { Read(); }, kDosFileNotFound, kSiteTransferLogOpen));
  EXPECT_EQ(f.Shown(), "");
  EXPECT_EQ(f.line.sent, "");
}

TEST_F(TransferLogTest, MatchingTakesTheFirstEntryOfTheNameExactly) {
  Log(Received("C:\\UPLOAD\\FOO.ZIP", "the first") + "\r\n" +
      Received("C:\\UPLOAD\\foo.zip", "the second") + "\r\n" + Received("C:\\UPLOAD\\EMPTY.ZIP") +
      "\r\n");
  Read();
  // Reading has already announced the three files, and the check at the end is for the matching
  // notices alone.
  f.line.sent.clear();
  struct Case {
    std::string name;
    std::string before;
    std::string after;
  } cases[] = {
      {"FOO.ZIP", "", "the first"},
      {"foo.zip", "", ""},  // the scan gives upper case; the log was
                            // upper-cased
      {"FOO.ZI", "kept", "kept"},
      {"EMPTY.ZIP", "kept", ""},
      {"OTHER.ZIP", "", ""},
  };
  // A match overwrites the description even with an empty one, as EMPTY.ZIP does to "kept";
  // without a match the text stays as it was.
  for (const Case& c : cases) {
    Str<78> description(c.before);
    MatchUpload(f.door, entries, c.name, description);
    EXPECT_EQ(description, c.after) << c.name;
  }
  // One notice for each of the five lookups, whether or not it found an entry.
  std::string matching;
  for (int i = 0; i < 5; ++i) matching += "Matching upload with log...\r\n";
  EXPECT_EQ(f.line.sent, matching);
}

// The log's name was cut to 12 characters when it was read, so a lookup of those 12 finds it
// although the path goes on with .ZIP.
TEST_F(TransferLogTest, OnlyTwelveCharactersOfALongNameTakePartInMatching) {
  Log(Received("C:\\UPLOAD\\VERYLONGNAME.ZIP", "long") + "\r\n");
  Read();
  Str<78> description;
  MatchUpload(f.door, entries, "VERYLONGNAME", description);
  EXPECT_EQ(description, "long");
}

}  // namespace
