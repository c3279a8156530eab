/*
 * Checks the listing of file-list and user databases at two levels. The first tests call
 * ListRecords and its text, number and date helpers in process, on record bytes built by Upload
 * and UserBytes, and pin the exact output. The filter tests pass each case through Listed, which
 * demands the same record numbers from JSON, CSV and table. The TamberloListBinaryTest cases run
 * the built tool through the shell on files in a temporary directory; where they check a whole
 * listing, they compare it with what ListRecords gives for the same bytes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "records/file_list_record.h"
#include "records/record_listing.h"
#include "records/user_record.h"
#include "tests/support/board_tree.h"
#include "tests/support/sample_record.h"

namespace {

// The sample record with counts that differ from each other (blocks 12, tally 3, reserved 9), so
// that swapped columns show. The designated initialisers must keep the order in which SampleFields
// declares its members. Uploader, date and day stay at the defaults there. Flags 0x03 list as
// held, 0x01 as not held.
FileListRecord Upload(std::string_view name, std::string_view description, uint8_t flags = 0x03) {
  return SampleRecord({.name = name,
                       .description = description,
                       .blocks = 12,
                       .tally = 3,
                       .reserved = 9,
                       .flags = flags});
}

// kilobytes as the Real6 bytes of a whole number below 2^39 or a half.
std::string UserBytes(std::string_view name, std::array<uint8_t, 6> kilobytes, uint16_t count,
                      bool held) {
  // The name is a length byte and then its characters; bytes not set below stay zero. replace
  // swaps equal lengths, so the record keeps its size, but the name must end before byte 452.
  std::string bytes(kUserRecordSize, '\0');
  bytes[0] = static_cast<char>(name.size());
  bytes.replace(1, name.size(), name);
  // The exponent comes first; the last byte holds the sign and the top mantissa bits.
  for (int i = 0; i < 6; ++i) bytes[452 + i] = static_cast<char>(kilobytes[i]);
  // Low byte first: 7 is stored as 07 00.
  bytes[474] = static_cast<char>(count & 0xFF);
  bytes[475] = static_cast<char>(count >> 8);
  if (held) bytes[514] = 0x40;
  return bytes;
}

TEST(TamberloListTest, TableShowsEachFileListRecordInColumns) {
  // Names of different lengths show the padding: text is set to the left, numbers to the right,
  // and the last column is not padded. FileFlags prints as two hex digits.
  std::string bytes = FileListRecordBytes(Upload("FOO.ZIP", "A fine file")) +
                      FileListRecordBytes(Upload("LONGNAME.TXT", "?", 0x01));
  Listing listing = ListRecords(bytes, RecordKind::kFileList, ListingFormat::kTable);
  EXPECT_EQ(
      listing.out,
      "#  FileName      SizeBlocks  UploadDate  UploadDay  FileFlags  Held  Tally  Uploader    "
      "Description\n"
      "0  FOO.ZIP               12  04/05/92         2651  03         yes       3  John Smith  "
      "A fine file\n"
      "1  LONGNAME.TXT          12  04/05/92         2651  01         no        3  John Smith  "
      "?\n");
  EXPECT_EQ(listing.problem, "");
}

TEST(TamberloListTest, JsonLinesCarryEveryFieldOfTheRecord) {
  Listing listing = ListRecords(FileListRecordBytes(Upload("FOO.ZIP", "A fine file")),
                                RecordKind::kFileList, ListingFormat::kJsonLines);
  // FileFlags is a plain number here, not the table's two hex digits. UploadDateIso and Held are
  // worked out from UploadDate and FileFlags.
  EXPECT_EQ(listing.out,
            "{\"record\":0,\"FileName\":\"FOO.ZIP\",\"Description\":\"A fine file\",\"Tally\":3,"
            "\"Reserved\":9,\"SizeBlocks\":12,\"Uploader\":\"John Smith\",\"UploadDate\":"
            "\"04/05/92\",\"UploadDateIso\":\"1992-04-05\",\"UploadDay\":2651,\"FileFlags\":3,"
            "\"Held\":true,\"Spare\":0}\n");
}

TEST(TamberloListTest, UserFileShowsNameCountersAndValidationFlag) {
  // 65535 is the largest 16-bit count and would print as -1 if read signed; 0.5 shows that the
  // kilobytes are not cut to a whole number.
  std::string bytes = UserBytes("JOHN SMITH", {0x82, 0, 0, 0, 0, 0x40}, 7, false) +
                      UserBytes("MARY JONES", {0x80, 0, 0, 0, 0, 0}, 65535, true);
  EXPECT_EQ(ListRecords(bytes, RecordKind::kUsers, ListingFormat::kTable).out,
            "#  UserName    UploadKilobytes  UploadCount  Held\n"
            "0  JOHN SMITH                3            7  no\n"
            "1  MARY JONES              0.5        65535  yes\n");
  EXPECT_EQ(ListRecords(bytes, RecordKind::kUsers, ListingFormat::kJsonLines).out,
            "{\"record\":0,\"UserName\":\"JOHN SMITH\",\"UploadKilobytes\":3,\"UploadCount\":7,"
            "\"HeldForValidation\":false}\n"
            "{\"record\":1,\"UserName\":\"MARY JONES\",\"UploadKilobytes\":0.5,"
            "\"UploadCount\":65535,\"HeldForValidation\":true}\n");
}

TEST(TamberloListTest, PartRecordAtTheEndIsNamedAndTheWholeRecordsListed) {
  // A record of 147 bytes and 3 more make 150. The tail goes into problem, and the record before
  // it is still listed.
  std::string bytes = FileListRecordBytes(Upload("FOO.ZIP", "one")) + "\x05zz";
  Listing listing = ListRecords(bytes, RecordKind::kFileList, ListingFormat::kJsonLines);
  EXPECT_NE(listing.out.find("\"FOO.ZIP\""), std::string::npos);
  EXPECT_EQ(listing.out.find('\n'), listing.out.size() - 1);  // one record
  EXPECT_EQ(listing.problem,
            "150 bytes is not a whole number of 147-byte records: the last 3 bytes are not "
            "listed");
  // Less than one record leaves the header alone, with columns no wider than their titles.
  EXPECT_EQ(ListRecords("abc", RecordKind::kUsers, ListingFormat::kTable).out,
            "#  UserName  UploadKilobytes  UploadCount  Held\n");
}

// Input is code page 437 and output UTF-8: 0x82 becomes C3 A9. Control characters and 0x7F take
// the four-digit hex escape, even a line end or a tab. The case with a NUL states its length,
// since a plain literal would stop there.
TEST(TamberloListTest, JsonTextIsValidUtf8WithEscapes) {
  struct Case {
    std::string cp437;
    std::string json;
  } cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\" \\", "\"say \\\"hi\\\" \\\\\""},
      {std::string("a\0b\x1A\x7F", 5), "\"a\\u0000b\\u001A\\u007F\""},
      {"caf\x82 \xE1\xDB", "\"caf\xC3\xA9 \xC3\x9F\xE2\x96\x88\""},  // é ß █
      {"\r\n\t", "\"\\u000D\\u000A\\u0009\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonText(c.cp437), c.json) << c.json;
}

// The value is 1 plus the mantissa fraction, times 2 to the power of the first byte less 129,
// negative when the last byte's top bit is set. 0x82 with 0x40 is 1.5 times 2, so 3; 0xA8 is 168,
// and 168 - 129 = 39. A first byte of 0 means zero.
TEST(TamberloListTest, Real6NumbersInShortestExactForm) {
  struct Case {
    std::array<uint8_t, 6> bytes;
    std::string text;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0}, "0"},
      {{0x81, 0, 0, 0, 0, 0}, "1"},
      {{0x82, 0, 0, 0, 0, 0x40}, "3"},
      {{0x81, 0, 0, 0, 0, 0x80}, "-1"},
      {{0xA8, 0, 0, 0, 0, 0}, "549755813888"},  // 2^39
  };
  for (const Case& c : cases) EXPECT_EQ(Real6Number(c.bytes.data()), c.text);
}

TEST(TamberloListTest, CsvHasAHeaderRowAndTheFieldsOfJson) {
  // The description needs quoting for its comma, and each quote inside it is then doubled. Rows
  // end in CR LF.
  std::string files = FileListRecordBytes(Upload("FOO.ZIP", "Fast, \"small\"")) +
                      FileListRecordBytes(Upload("BAR.ZIP", "?"));
  EXPECT_EQ(
      ListRecords(files, RecordKind::kFileList, ListingFormat::kCsv).out,
      "record,FileName,Description,Tally,Reserved,SizeBlocks,Uploader,UploadDate,"
      "UploadDateIso,UploadDay,FileFlags,Held,Spare\r\n"
      "0,FOO.ZIP,\"Fast, \"\"small\"\"\",3,9,12,John Smith,04/05/92,1992-04-05,2651,3,true,0\r\n"
      "1,BAR.ZIP,?,3,9,12,John Smith,04/05/92,1992-04-05,2651,3,true,0\r\n");
  std::string users = UserBytes("SMITH, JOHN", {0x80, 0, 0, 0, 0, 0}, 7, true);
  EXPECT_EQ(ListRecords(users, RecordKind::kUsers, ListingFormat::kCsv).out,
            "record,UserName,UploadKilobytes,UploadCount,HeldForValidation\r\n"
            "0,\"SMITH, JOHN\",0.5,7,true\r\n");
  // No records: the header row alone.
  EXPECT_EQ(ListRecords("", RecordKind::kUsers, ListingFormat::kCsv).out,
            "record,UserName,UploadKilobytes,UploadCount,HeldForValidation\r\n");
}

// A line end never calls for quoting, because control bytes turn into code page 437 glyphs and NUL
// into a space. Listed relies on this when it takes each CSV line for one record.
TEST(TamberloListTest, CsvTextIsQuotedOnlyWhenItMustBe) {
  struct Case {
    std::string cp437;
    std::string csv;
  } cases[] = {
      {"plain text", "plain text"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"caf\x82", "caf\xC3\xA9"},                               // é
      {std::string("\n\r\0", 3), "\xE2\x97\x99\xE2\x99\xAA "},  // glyphs, never a line end
  };
  for (const Case& c : cases) EXPECT_EQ(CsvText(c.cp437), c.csv) << c.csv;
}

// A caller's text that a spreadsheet would take for a formula gets a quote before it;
// raw, it stays as it is.
TEST(TamberloListTest, CsvTextNeutralisesAFormula) {
  // The first byte as stored decides, not the glyph that replaces it: a tab prints as a circle and
  // still gets the apostrophe. A sign further in, as in A=B, gets none. Where the cell also needs
  // CSV quotes, the apostrophe goes inside them.
  struct Case {
    const char* what;
    std::string cp437;
    std::string csv;
    std::string raw;
  } cases[] = {
      {"a hyperlink", "=HYPERLINK(\"http://evil/\",\"click\")",
       "\"'=HYPERLINK(\"\"http://evil/\"\",\"\"click\"\")\"",
       "\"=HYPERLINK(\"\"http://evil/\"\",\"\"click\"\")\""},
      {"a command", "+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0", "+cmd|' /C calc'!A0"},
      {"a minus", "-2+3", "'-2+3", "-2+3"},
      {"an at sign", "@SUM(1+1)", "'@SUM(1+1)", "@SUM(1+1)"},
      {"a tab", "\tx", "'\xE2\x97\x8Bx", "\xE2\x97\x8Bx"},
      {"a carriage return", "\rx", "'\xE2\x99\xAAx", "\xE2\x99\xAAx"},
      {"a sign inside", "A=B", "A=B", "A=B"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CsvText(c.cp437), c.csv) << c.what;
    EXPECT_EQ(CsvText(c.cp437, true), c.raw) << c.what;
  }
  // In a listing: the description and the uploader alike; numbers are no text.
  FileListRecord r = Upload("FOO.ZIP", "=1+1");
  r.Uploader = "@SUM(1+1)";
  const std::string bytes = FileListRecordBytes(r);
  const std::string csv = ListRecords(bytes, RecordKind::kFileList, ListingFormat::kCsv).out;
  EXPECT_NE(csv.find(",'=1+1,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",'@SUM(1+1),"), std::string::npos) << csv;
  const std::string raw = ListRecords(bytes, RecordKind::kFileList, ListingFormat::kCsvRaw).out;
  EXPECT_NE(raw.find(",=1+1,"), std::string::npos) << raw;
}

// Years from 85 up are in the 1900s and lower ones in the 2000s, so 84 gives 2084. A day that the
// month lacks, or a part with one digit, gives no date.
TEST(TamberloListTest, IsoDateOfTheBoardsDate) {
  EXPECT_EQ(IsoDate("04/05/92"), "1992-04-05");
  EXPECT_EQ(IsoDate("12/31/84"), "2084-12-31");
  EXPECT_EQ(IsoDate("02/30/92"), std::nullopt);
  EXPECT_EQ(IsoDate("4/5/92"), std::nullopt);
  FileListRecord r = Upload("FOO.ZIP", "?");
  // An impossible date does not fail the listing: the ISO field becomes null.
  r.UploadDate = "13/45/92";
  EXPECT_NE(ListRecords(FileListRecordBytes(r), RecordKind::kFileList, ListingFormat::kJsonLines)
                .out.find("\"UploadDateIso\":null"),
            std::string::npos);
}

// Days count from 01/01/85 as 0. 04/05/92 is 2651: seven years with one leap day make 2556, then
// 31 + 29 + 31 + 4. Year 00 is 2000, a leap year, so 02/29/00 exists and 02/29/01 does not. The
// last day, 12/31/84 read as 2084, is 36524: it fits 16 bits only unsigned.
TEST(TamberloListTest, ListingDayReadsMmDdYyOrNothing) {
  struct Case {
    const char* text;
    std::optional<uint16_t> day;
  } cases[] = {
      {"01/01/85", 0},     {"04/05/92", 2651},  {"02/29/88", 1154}, {"03/01/00", 5538},
      {"01/09/26", 14983}, {"12/31/84", 36524}, {"02/29/00", 5537}, {"02/29/01", {}},
      {"13/01/92", {}},    {"00/10/92", {}},    {"04/31/92", {}},   {"04/00/92", {}},
      {"4/5/92", {}},      {"04-05-92", {}},    {"04/05/1992", {}}, {"", {}},
      {"ab/cd/ef", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ListingDay(c.text), c.day) << c.text;
}

// The records a listing shows, by their numbers, the same in every output form.
std::vector<int> Listed(std::string_view bytes, RecordKind kind, const ListingFilter& filter) {
  std::vector<int> json;
  std::string out = ListRecords(bytes, kind, ListingFormat::kJsonLines, filter).out;
  // Quotes inside a text field are escaped, so this marker can only start a record. It is 10
  // characters long, and stoi reads the number after it up to the comma.
  for (size_t at = out.find("{\"record\":"); at != std::string::npos;
       at = out.find("{\"record\":", at + 1))
    json.push_back(std::stoi(out.substr(at + 10)));
  std::vector<int> csv;
  // Rows of the CSV and the table begin with the record number, so stoi can read it from the whole
  // line.
  std::istringstream csv_lines(ListRecords(bytes, kind, ListingFormat::kCsv, filter).out);
  std::string line;
  std::getline(csv_lines, line);  // the header
  while (std::getline(csv_lines, line)) csv.push_back(std::stoi(line));
  std::vector<int> table;
  std::istringstream table_lines(ListRecords(bytes, kind, ListingFormat::kTable, filter).out);
  std::getline(table_lines, line);
  while (std::getline(table_lines, line)) table.push_back(std::stoi(line));
  // The numbers are places in the file, not in the output: a filter that keeps records 1 and 2
  // lists 1 and 2.
  EXPECT_EQ(csv, json);
  EXPECT_EQ(table, json);
  return json;
}

// A filter: no uploader for nullptr, no day for kAnyDay.
constexpr int kAnyDay = -1;
ListingFilter Filter(const char* uploader, bool held, bool undescribed, int since) {
  ListingFilter filter;
  if (uploader != nullptr) filter.uploader = uploader;
  filter.held = held;
  filter.undescribed = undescribed;
  // Day 0 is a real limit, not the lack of one: on a user file it leaves no records, while kAnyDay
  // leaves them all.
  if (since != kAnyDay) filter.since_day = static_cast<uint16_t>(since);
  return filter;
}

struct FilterCase {
  const char* name;
  const char* uploader;
  bool held;
  bool undescribed;
  int since;
  std::vector<int> listed;
};

TEST(TamberloListTest, FiltersPickTheRecordsThatPassEveryTestInEveryForm) {
  auto record = [](std::string_view uploader, bool held, std::string_view description,
                   int16_t day) {
    FileListRecord r = Upload("FILE.ZIP", description);
    r.Uploader = uploader;
    r.FileFlags = held ? 0x03 : 0x01;
    r.UploadDay = day;
    return FileListRecordBytes(r);
  };
  // Day -30000 has the 16-bit pattern of 65536 - 30000 = 35536, so record 4 passes a since day of
  // 14983 only when days are compared unsigned.
  const std::string bytes = record("John Smith", false, "?", 2651) +       // 0
                            record("Mary-ann O'brien", true, "?", 2652) +  // 1
                            record("John Smith", true, "A game", 14983) +  // 2
                            record("John Smithson", false, "??", 14984) +  // 3
                            record("JOHN SMITH", false, "?", -30000);      // 4: day 35536, in 2082
  // Names are compared whole and without regard to case: john smith picks 0, 2 and 4, not John
  // Smithson. The since day itself counts, so 14983 keeps record 2. A record must pass every
  // filter given: only record 2 is both John Smith's and held, and its description rules it out of
  // the last case.
  const FilterCase cases[] = {
      // name, uploader, held, undescribed, since, the records listed
      {"none", nullptr, false, false, kAnyDay, {0, 1, 2, 3, 4}},
      {"uploader", "john smith", false, false, kAnyDay, {0, 2, 4}},
      {"uploader as stored", "Mary-ann O'brien", false, false, kAnyDay, {1}},
      {"uploader in other case", "MARY-ANN O'BRIEN", false, false, kAnyDay, {1}},
      {"uploader is the whole name", "John", false, false, kAnyDay, {}},
      {"held", nullptr, true, false, kAnyDay, {1, 2}},
      {"undescribed", nullptr, false, true, kAnyDay, {0, 1, 4}},
      {"since", nullptr, false, false, 14983, {2, 3, 4}},
      {"since day 0", nullptr, false, false, 0, {0, 1, 2, 3, 4}},
      {"uploader and undescribed", "JOHN SMITH", false, true, kAnyDay, {0, 4}},
      {"held and since", nullptr, true, false, 2652, {1, 2}},
      {"all four", "john smith", true, true, 0, {}},
  };
  for (const FilterCase& c : cases) {
    EXPECT_EQ(
        Listed(bytes, RecordKind::kFileList, Filter(c.uploader, c.held, c.undescribed, c.since)),
        c.listed)
        << c.name;
  }
}

TEST(TamberloListTest, UserFileFiltersByNameAndValidationOnly) {
  const std::string bytes = UserBytes("SYSOP", {0, 0, 0, 0, 0, 0}, 0, false) +
                            UserBytes("JOHN SMITH", {0x82, 0, 0, 0, 0, 0x40}, 7, false) +
                            UserBytes("MARY-ANN O'BRIEN", {0, 0, 0, 0, 0, 0}, 0, true);
  // The uploader filter is matched against UserName here, again without regard to case.
  const FilterCase cases[] = {
      // name, uploader, held, undescribed, since, the records listed
      {"none", nullptr, false, false, kAnyDay, {0, 1, 2}},
      {"caller", "John Smith", false, false, kAnyDay, {1}},
      {"held", nullptr, true, false, kAnyDay, {2}},
      {"caller and held", "john smith", true, false, kAnyDay, {}},
      // A file list's own tests pick no caller.
      {"undescribed", nullptr, false, true, kAnyDay, {}},
      {"since", nullptr, false, false, 0, {}},
  };
  for (const FilterCase& c : cases) {
    EXPECT_EQ(Listed(bytes, RecordKind::kUsers, Filter(c.uploader, c.held, c.undescribed, c.since)),
              c.listed)
        << c.name;
  }
}

// The built tool: what it prints, on which stream, and its exit code.
struct ToolRun {
  int exit_code;
  std::string out;
  std::string err;
};

// In single quotes for the shell. (Built by appending: GCC 12 warns wrongly about
// "'" + std::string.)
std::string Quoted(const std::string& text) {
  // text must hold no single quote, which would end the quoting early.
  std::string quoted(1, '\'');
  quoted += text;
  quoted += '\'';
  return quoted;
}

// Gives each test its own directory for its databases and the tool's output. Run writes the files
// out and err there anew each time, so a test must not use those names for input; a ToolRun keeps
// its own copy of both.
class TamberloListBinaryTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/tamberlo-list-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void Write(const std::string& name, const std::string& bytes) {
    WriteFileBytes(dir_ / name, bytes);
  }
  ToolRun Run(const std::string& arguments) {
    // arguments reach the shell as they stand, so the caller quotes what needs it, using Path for
    // files in dir_.
    std::string command = std::string(TAMBERLO_BIN_DIR) + "/tamberlo-list " + arguments + " >" +
                          Quoted((dir_ / "out").string()) + " 2>" + Quoted((dir_ / "err").string());
    int status = std::system(command.c_str());
    // WEXITSTATUS has a meaning only after a normal exit; otherwise the code is -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFileBytes(dir_ / "out"),
            ReadFileBytes(dir_ / "err")};
  }
  std::string Path(const std::string& name) { return Quoted((dir_ / name).string()); }

  std::filesystem::path dir_;
};

TEST_F(TamberloListBinaryTest, ListsADatabaseAndLeavesItAsItWas) {
  std::string bytes = FileListRecordBytes(Upload("FOO.ZIP", "A fine file"));
  Write("FILES.DAT", bytes);
  ToolRun run = Run(Path("FILES.DAT"));
  EXPECT_EQ(run.exit_code, 0);
  // Without options FILES.DAT is read as a file list and shown as a table.
  EXPECT_EQ(run.out, ListRecords(bytes, RecordKind::kFileList, ListingFormat::kTable).out);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFileBytes(dir_ / "FILES.DAT"), bytes);
}

// The name user.lst marks a user file even in lower case; callers needs --users, and --files
// overrides the name.
TEST_F(TamberloListBinaryTest, TellsTheUserFileByNameOrByFlag) {
  std::string bytes = UserBytes("JOHN SMITH", {0x82, 0, 0, 0, 0, 0x40}, 7, false);
  Write("user.lst", bytes);
  Write("callers", bytes);
  std::string json = ListRecords(bytes, RecordKind::kUsers, ListingFormat::kJsonLines).out;
  EXPECT_EQ(Run("--json " + Path("user.lst")).out, json);
  EXPECT_EQ(Run("--users --json " + Path("callers")).out, json);
  // As a file list, the 585 bytes are three records and a part one.
  ToolRun as_files = Run("--files --json " + Path("user.lst"));
  // Three records take 441 of the 585 bytes; the 144 left over are what makes the exit code 1.
  EXPECT_EQ(as_files.exit_code, 1);
  EXPECT_EQ(std::count(as_files.out.begin(), as_files.out.end(), '\n'), 3);
}

// Exit code 1 goes with a listing that left bytes over, here 149 - 147 = 2; a refused file or
// command line gives 2.
TEST_F(TamberloListBinaryTest, PartRecordGoesToStandardErrorWithExitCodeOne) {
  Write("FILES.DAT", FileListRecordBytes(Upload("FOO.ZIP", "x")) + "zz");
  ToolRun run = Run(Path("FILES.DAT"));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("FOO.ZIP"), std::string::npos);
  EXPECT_EQ(run.err, "tamberlo-list: " + (dir_ / "FILES.DAT").string() +
                         ": 149 bytes is not a whole number of 147-byte records: the last 2 "
                         "bytes are not listed\n");
}

TEST_F(TamberloListBinaryTest, MissingFileOrBadCommandLineGiveExitCodeTwo) {
  ToolRun missing = Run(Path("NOPE.DAT"));
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("NOPE.DAT: No such file or directory"), std::string::npos);
  EXPECT_EQ(Run("--bogus x").exit_code, 2);
  EXPECT_EQ(Run("/dev/zero").exit_code, 2);
  EXPECT_EQ(Run("").exit_code, 2);
  EXPECT_EQ(Run(Quoted(dir_.string())).exit_code, 2);
}

TEST_F(TamberloListBinaryTest, FiltersCombineWithEveryFormOnTheCommandLine) {
  // Upload's flags 0x03 make all three records held, so --held drops none of them. HELD.ZIP stands
  // apart by its uploader and by its day, 2660 against 2651.
  FileListRecord held = Upload("HELD.ZIP", "?");
  held.Uploader = "Mary-ann O'brien";
  held.UploadDay = 2660;
  const std::string files = FileListRecordBytes(Upload("FOO.ZIP", "A fine file")) +
                            FileListRecordBytes(held) + FileListRecordBytes(Upload("BAR.ZIP", "?"));
  const std::string users = UserBytes("JOHN SMITH", {0x82, 0, 0, 0, 0, 0x40}, 7, false) +
                            UserBytes("MARY-ANN O'BRIEN", {0, 0, 0, 0, 0, 0}, 0, true);
  Write("FILES.DAT", files);
  Write("USER.LST", users);
  // 04/06/92 is day 2652, one past the sample's day: of the two undescribed records it keeps
  // HELD.ZIP and drops BAR.ZIP. Giving --csv twice is no conflict.
  struct Case {
    std::string arguments;
    ListingFormat format;
    ListingFilter filter;
  } cases[] = {
      {"--csv", ListingFormat::kCsv, {}},
      {"--uploader \"MARY-ANN O'BRIEN\"", ListingFormat::kTable,
       Filter("MARY-ANN O'BRIEN", false, false, kAnyDay)},
      {"--held --json", ListingFormat::kJsonLines, Filter(nullptr, true, false, kAnyDay)},
      {"--undescribed --csv --since 04/06/92", ListingFormat::kCsv,
       Filter(nullptr, false, true, 2652)},
      {"--csv --csv --uploader 'john smith' --undescribed", ListingFormat::kCsv,
       Filter("john smith", false, true, kAnyDay)},
  };
  for (const Case& c : cases) {
    ToolRun run = Run(c.arguments + " " + Path("FILES.DAT"));
    EXPECT_EQ(run.exit_code, 0) << c.arguments;
    EXPECT_EQ(run.out, ListRecords(files, RecordKind::kFileList, c.format, c.filter).out)
        << c.arguments;
    EXPECT_EQ(run.err, "") << c.arguments;
  }
  ToolRun callers = Run("--csv --held " + Path("USER.LST"));
  EXPECT_EQ(callers.exit_code, 0);
  EXPECT_EQ(callers.out, ListRecords(users, RecordKind::kUsers, ListingFormat::kCsv,
                                     Filter(nullptr, true, false, kAnyDay))
                             .out);
  // The row keeps its number in the file, 1, though it is the only one listed, and six zero bytes
  // print as 0.
  EXPECT_NE(callers.out.find("\r\n1,MARY-ANN O'BRIEN,0,0,true\r\n"), std::string::npos);
}

TEST_F(TamberloListBinaryTest, AWrongFilterSaysWhatIsWrongWithExitCodeTwo) {
  Write("FILES.DAT", FileListRecordBytes(Upload("FOO.ZIP", "?")));
  Write("USER.LST", UserBytes("JOHN SMITH", {0, 0, 0, 0, 0, 0}, 0, false));
  // An option that comes last has no value to take. The kind in force decides, not the file's
  // name: --users makes FILES.DAT a user file, so --since is refused.
  struct Case {
    std::string arguments;
    std::string problem;
  } cases[] = {
      {"--since 13/01/92 " + Path("FILES.DAT"), "--since 13/01/92: not a date MM/DD/YY"},
      {"--since 4/5/92 " + Path("FILES.DAT"), "--since 4/5/92: not a date MM/DD/YY"},
      {Path("FILES.DAT") + " --since", "--since needs a date MM/DD/YY"},
      {Path("FILES.DAT") + " --uploader", "--uploader needs a name"},
      {"--json --csv " + Path("FILES.DAT"), "--json and --csv exclude each other"},
      {"--undescribed " + Path("USER.LST"),
       "--undescribed and --since apply to a file-list database only"},
      {"--users --since 01/01/92 " + Path("FILES.DAT"),
       "--undescribed and --since apply to a file-list database only"},
  };
  for (const Case& c : cases) {
    ToolRun run = Run(c.arguments);
    EXPECT_EQ(run.exit_code, 2) << c.arguments;
    EXPECT_EQ(run.out, "") << c.arguments;
    EXPECT_TRUE(run.err.starts_with("tamberlo-list: " + c.problem + "\nusage: tamberlo-list"))
        << run.err;
  }
}

// The wrong argument is named; an option's value may be joined to it.
TEST_F(TamberloListBinaryTest, ArgumentsAreReadAsGetoptLongReadsThem) {
  Write("FILES.DAT", FileListRecordBytes(Upload("FOO.ZIP", "?")));
  // An option without a value is unknown once one is joined to it, and is named whole, as
  // --held=yes. The backslash is for the shell, which then passes the name with its space as one
  // argument.
  struct {
    std::string arguments;
    int exit_code;
    std::string err_start;  // empty: nothing on standard error
  } cases[] = {
      {"--bogus " + Path("FILES.DAT"), 2, "tamberlo-list: unknown option --bogus\nusage: "},
      {"-x " + Path("FILES.DAT"), 2, "tamberlo-list: unknown option -x\nusage: "},
      {"--held=yes " + Path("FILES.DAT"), 2, "tamberlo-list: unknown option --held=yes\n"},
      {"--uploader=john\\ smith " + Path("FILES.DAT"), 0, ""},
      {"--since=04/05/92 --json " + Path("FILES.DAT"), 0, ""},
      {Path("FILES.DAT") + " " + Path("FILES.DAT"), 2, "tamberlo-list: one FILE only: "},
      {"--raw " + Path("FILES.DAT"), 2, "tamberlo-list: --raw applies to --csv only\n"},
      {"--csv --raw " + Path("FILES.DAT"), 0, ""},
  };
  for (const auto& c : cases) {
    const ToolRun run = Run(c.arguments);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.arguments << "\n" << run.err;
    // An empty err_start matches any text, so those cases get the exact check below.
    EXPECT_TRUE(run.err.starts_with(c.err_start)) << c.arguments << "\n" << run.err;
    if (c.err_start.empty()) {
      EXPECT_EQ(run.err, "") << c.arguments;
    }
  }
  // FOO.ZIP is John Smith's, so its row shows that the joined name was read whole, space included.
  EXPECT_NE(Run("--uploader=john\\ smith " + Path("FILES.DAT")).out.find("FOO.ZIP"),
            std::string::npos);
}

// What is no regular file is not read: a FIFO would block, a device never end.
TEST_F(TamberloListBinaryTest, AFifoOrADeviceIsNotARegularFile) {
  // The test stops here if the FIFO cannot be made, since a missing file would give exit code 2 as
  // well.
  ASSERT_EQ(mkfifo((dir_ / "FIFO").c_str(), 0600), 0);
  for (const std::string& path : {Path("FIFO"), std::string("/dev/zero")}) {
    const ToolRun run = Run(path);
    EXPECT_EQ(run.exit_code, 2) << path;
    EXPECT_NE(run.err.find(": not a regular file\n"), std::string::npos) << run.err;
  }
}

TEST_F(TamberloListBinaryTest, HelpAndVersionGoToStandardOutput) {
  ToolRun help = Run("--help");
  EXPECT_EQ(help.exit_code, 0);
  // TAMBERLO_VERSION has to be a string literal, because it is joined to its neighbours at compile
  // time.
  EXPECT_TRUE(help.out.starts_with("tamberlo-list " TAMBERLO_VERSION "\nusage: tamberlo-list "))
      << help.out;
  EXPECT_NE(help.out.find("--undescribed"), std::string::npos);
  EXPECT_EQ(help.err, "");
  ToolRun version = Run("--version");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "tamberlo-list " TAMBERLO_VERSION "\n");
}

}  // namespace
