/*
 * Checks the reading of the files a board leaves for a door: DOOR32.SYS, DOOR.SYS and DORINFO.
 * Three helpers build the lines of each form with the fields under test filled in. A table sends
 * them through ParseDropFile and compares each field, or expects no result. The last two tests go
 * through ReadDropFile on a fake disk, where an unusable file ends the run and a missing one
 * raises a runtime error.
 */
#include "upload/drop_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/process/program_end.h"
#include "tests/support/door_fixture.h"
#include "upload/code_sites.h"

namespace {

std::vector<std::string> Door32(const std::string& type, const std::string& handle,
                                const std::string& record, const std::string& real_name,
                                const std::string& alias, const std::string& minutes) {
  // Eleven lines, the node last. The type decides the line: 2 with handle 7 gives telnet:7, 1 with
  // handle 5 gives fd:5, and 0 gives an empty line.
  return {type, handle, "115200", "Board 1.0", record, real_name, alias, "50", minutes, "1", "7"};
}

// DOOR.SYS: 52 lines, or the first 31 of them.
std::vector<std::string> DoorSys(const std::string& port, const std::string& record,
                                 size_t lines = 52) {
  std::vector<std::string> file(52);
  // Moved in whole: copying the short texts into place trips a false -Wrestrict of this
  // compiler.
  file[0] = port;
  // Indexes count from 0: the node is at 3, the name at 9, the minutes at 18, the user record at
  // 25 and the alias at 35.
  file[3] = std::string("3");
  file[9] = std::string("JOHN SMITH");
  file[18] = std::string("42");
  file[25] = record;
  file[35] = std::string("Johnny");
  // Cut to 31 lines, the file loses the alias at index 35, so the name at index 9 is expected
  // instead.
  file.resize(lines);
  return file;
}

std::vector<std::string> Dorinfo(const std::string& port) {
  // This form has no user record, so 0 is expected there. The name is joined from two lines, and
  // the node comes from the file name: DORINFO4.DEF gives 4.
  return {"The Board", "SYS", "OP", port, "19200 BAUD,N,8,1", " 0", "JOHN", "SMITH", "Anytown",
          "1",         "50",  "12", "-1"};
}

// DropFile is filled in the order name, record, com_port, line, minutes_left, node. The form is
// told by the file name, in either case and with a path before it; node.drop shows that eleven
// lines under another name are read as DOOR32.SYS.
TEST(DropFileTest, EachFormNamesTheCallerTheLineTheTimeAndTheNode) {
  struct Case {
    std::string name;
    std::string file_name;
    std::vector<std::string> lines;
    std::optional<DropFile> drop;
  } cases[] = {
      {"Door32Telnet", "DOOR32.SYS", Door32("2", "7", "1234", "John Smith", "Johnny", "45"),
       DropFile{"Johnny", 1234, 0, "telnet:7", 45, 7}},
      {"Door32Serial", "door32.sys", Door32("1", "5", "2", "John Smith", "", "45"),
       DropFile{"John Smith", 2, 0, "fd:5", 45, 7}},
      {"Door32Local", "/bbs/node1/DOOR32.SYS", Door32("0", "0", "2", "John Smith", "Jo", "9"),
       DropFile{"Jo", 2, 0, "", 9, 7}},
      {"DoorSys52", "DOOR.SYS", DoorSys("COM2:", "1234"), DropFile{"Johnny", 1234, 2, "", 42, 3}},
      {"DoorSys31", "DOOR.SYS", DoorSys("COM1:", "17", 31),
       DropFile{"JOHN SMITH", 17, 1, "", 42, 3}},
      {"DoorSysBarePort", "DOOR.SYS", DoorSys("1", "17", 31),
       DropFile{"JOHN SMITH", 17, 1, "", 42, 3}},
      {"Dorinfo", "DORINFO4.DEF", Dorinfo("COM1"), DropFile{"JOHN SMITH", 0, 1, "", 12, 4}},
      {"ByLengthWithAnotherName", "node.drop", Door32("2", "3", "5", "A", "B", "1"),
       DropFile{"B", 5, 0, "telnet:3", 1, 7}},
      {"RecordNotANumber", "DOOR32.SYS", Door32("2", "7", "#12", "John", "", "45"), std::nullopt},
      {"RecordZero", "DOOR32.SYS", Door32("2", "7", "0", "John", "", "45"), std::nullopt},
      {"NoName", "DOOR32.SYS", Door32("2", "7", "12", "", "", "45"), std::nullopt},
      {"TooShort", "DOOR.SYS", DoorSys("COM1:", "17", 20), std::nullopt},
      {"PortNotAPort", "DOOR.SYS", DoorSys("LPT1:", "17"), std::nullopt},
      {"Empty", "DOOR32.SYS", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<DropFile> drop = ParseDropFile(c.file_name, c.lines);
    // Has to be an ASSERT: with a plain EXPECT, a mismatch would go on to dereference an empty
    // optional.
    ASSERT_EQ(drop.has_value(), c.drop.has_value()) << c.name;
    if (!drop) continue;
    EXPECT_EQ(drop->name, c.drop->name) << c.name;
    EXPECT_EQ(drop->record, c.drop->record) << c.name;
    EXPECT_EQ(drop->com_port, c.drop->com_port) << c.name;
    EXPECT_EQ(drop->line, c.drop->line) << c.name;
    EXPECT_EQ(drop->minutes_left, c.drop->minutes_left) << c.name;
    EXPECT_EQ(drop->node, c.drop->node) << c.name;
  }
}

TEST(DropFileTest, AFileThatNamesNoCallerEndsTheRunWithCode8) {
  DoorFixture f;
  f.file_system.AddDir("/bbs");
  // Two lines are too few to hold a name or a user record.
  f.file_system.AddFile("/bbs/DOOR32.SYS", "2\r\n7\r\n");
  try {
    ReadDropFile(f.dos, f.console, "/bbs/DOOR32.SYS");
    // Reached only when ReadDropFile returns, which would otherwise pass unnoticed because the
    // exit code is checked in the handler.
    ADD_FAILURE() << "the run went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, ExitCode::kNoCallerNumber);
  }
  EXPECT_NE(f.Shown().find("names no caller"), std::string::npos) << f.Shown();
}

TEST(DropFileTest, AMissingFileIsARuntimeError) {
  DoorFixture f;
  // Either DOS error passes, since what counts is that the open fails at this site. The second
  // call is made only when the first does not match.
  EXPECT_TRUE(EndsWithRuntimeError([&] { ReadDropFile(f.dos, f.console, "/bbs/DOOR32.SYS"); },
                                   kDosPathNotFound, kSiteDropFileOpen) ||
              EndsWithRuntimeError([&] { ReadDropFile(f.dos, f.console, "/bbs/DOOR32.SYS"); },
                                   kDosFileNotFound, kSiteDropFileOpen));
}

}  // namespace
