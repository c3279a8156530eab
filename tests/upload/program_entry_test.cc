#include "upload/program_entry.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/board_tree.h"
#include "tests/support/case_name.h"
#include "tests/support/door_fixture.h"

namespace {

TEST(ProgramEntryTest, WithoutParametersOnlyTheBannerIsWritten) {
  RealFileSystem host_files;
  DoorFixture t{host_files};
  RunProgram(t.door, CommandLine{});
  EXPECT_EQ(t.terminal.written, kClosingBanner);
  EXPECT_TRUE(t.door.session.LocalMode);
  EXPECT_EQ(t.door.session.InactivityLimit, 5);
}

struct PortCase {
  const char* name;
  const char* parameter;
  uint8_t port;
};

class ProgramEntryPortTest : public testing::TestWithParam<PortCase> {};

TEST_P(ProgramEntryPortTest, GoesRemoteOnTheGivenPortAndFiles) {
  BoardTree tree;
  tree.AddUpload("NEW.ZIP", 10);
  RealFileSystem host_files;
  DoorFixture t{host_files};
  ASSERT_EQ(t.dos.ChangeDir(tree.root.string()), kDosOk);
  CommandLine line = tree.Line();
  line.params[5] = GetParam().parameter;
  t.AnswerEveryPrompt();
  RunProgram(t.door, line);
  EXPECT_EQ(t.door.session.ComPort, GetParam().port);
  EXPECT_FALSE(t.door.session.LocalMode);
  // 5, less the minute tick of the first poll: the session's marks start at 0.
  EXPECT_EQ(t.door.session.MinutesLeft, 4);
  EXPECT_EQ(t.door.session.InactivityLimit, 3);
  EXPECT_EQ(t.door.session.InactivityCountdown, 3);  // reloaded by the key waits
  EXPECT_EQ(tree.ReadDatabase().size(), 1u);
  EXPECT_TRUE(t.terminal.written.ends_with(kClosingBanner));
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramEntryPortTest,
                         testing::Values(PortCase{"FirstPort", "1", 0},
                                         PortCase{"SecondPort", "2", 1},
                                         PortCase{"NotANumber", "x", 255},
                                         PortCase{"Empty", "", 255}),
                         CaseName());

TEST(ProgramEntryTest, ParametersFourAndSevenChangeNothing) {
  std::string log;
  std::string database;
  for (const char* unused : {"", "garbage \x01\x02", "9600"}) {
    BoardTree tree;
    tree.AddUpload("NEW.ZIP", 10);
    RealFileSystem host_files;
    DoorFixture t{host_files};
    ASSERT_EQ(t.dos.ChangeDir(tree.root.string()), kDosOk);
    CommandLine line = tree.Line();
    line.params[4] = unused;
    line.params[7] = unused;
    t.AnswerEveryPrompt();
    RunProgram(t.door, line);
    if (log.empty()) {
      log = ReadFileBytes(tree.SysopLog());
      database = ReadFileBytes(tree.Database());
    }
    EXPECT_EQ(ReadFileBytes(tree.SysopLog()), log);
    EXPECT_EQ(ReadFileBytes(tree.Database()), database);
  }
}

}  // namespace
