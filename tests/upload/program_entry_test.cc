/*
 * Drives RunProgram through a door that works on the host's real files, and RunToEnd with small
 * bodies, then checks the session, the screen, the board's files or the exit code. The filing
 * cases share BoardWithAnUpload, whose command line a case may change before Run turns it into
 * parameters. The end cases need no board: each hands over a body that returns, ends the program
 * or throws.
 */
#include "upload/program_entry.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "door/status_lines.h"
#include "platform/process/program_end.h"
#include "screen/console.h"
#include "tests/support/board_tree.h"
#include "tests/support/case_name.h"
#include "tests/support/door_fixture.h"

namespace {

// The whole terminal output is compared, not just its end, so any prompt or notice before the
// banner would fail the case.
TEST(ProgramEntryTest, WithoutParametersOnlyTheBannerIsWritten) {
  RealFileSystem host_files;
  DoorFixture t{host_files};
  RunProgram(t.door, t.line_wait, t.archives, DoorParameters{}, LoadedConfig{});
  EXPECT_EQ(t.terminal.written, kClosingBanner);
  EXPECT_TRUE(t.door.session.LocalMode);
  EXPECT_EQ(t.door.session.InactivityLimit, 5);
}

// The status lines on show, the cursor just above them, as a description pass leaves
// them: the banner scrolls the text rows and no grey bar is left under it.
TEST(ProgramEntryTest, TheBannerIsNotWrittenOverTheStatusLines) {
  RealFileSystem host_files;
  DoorFixture t{host_files};
  SelectStatusPage(t.door.session, t.door.console, t.door.clock, 3);
  MoveCursor(t.console, 1, 23);
  RunProgram(t.door, t.line_wait, t.archives, DoorParameters{}, LoadedConfig{});
  EXPECT_FALSE(t.door.session.StatusLineOn);
  EXPECT_EQ(t.Row(23), "Tamberlo v0.83");
  EXPECT_EQ(t.Row(24), "Upload filing door for bulletin boards, release of 4/5/92");
  EXPECT_EQ(t.Row(25), "");
  // Row texts say nothing about colour, so each cell of the two rows is looked at: one cell left
  // with the bar's attribute 0x70 fails, even under a blank.
  for (int row = 24; row <= 25; ++row)
    for (int column = 1; column <= kScreenColumns; ++column)
      EXPECT_NE(t.console.screen.at(column, row).attribute, 0x70) << column << "," << row;
}

// The step the filing tests share: a board with one upload, NEW.ZIP, and a door whose
// current directory is the board's, every prompt answered; Run starts the program on the
// board's command line as the case changed it.
struct BoardWithAnUpload {
  BoardWithAnUpload() {
    tree.AddUpload("NEW.ZIP", 10);
    // A constructor cannot use ASSERT, which returns from the function, so a failure is only
    // recorded here and the cases stop on it with HasFailure.
    EXPECT_EQ(t.dos.ChangeDir(tree.root.string()), kDosOk);
    t.AnswerEveryPrompt();
  }
  // The parameters are made from line at the call, so a change to line counts only if it comes
  // before Run.
  void Run() { RunProgram(t.door, t.line_wait, t.archives, NameParameters(line), LoadedConfig{}); }

  // Members are built in this order: host_files has to precede the DoorFixture that is given it,
  // and tree has to precede line, which is read from it.
  BoardTree tree;
  RealFileSystem host_files;
  DoorFixture t{host_files};
  CommandLine line = tree.Line();
};

struct PortCase {
  const char* name;
  const char* parameter;
  // Counts from 0, one less than the parameter: "2" gives 1. Text that is no number gives 255,
  // which is 0 less 1 in a byte.
  uint8_t port;
};

class ProgramEntryPortTest : public testing::TestWithParam<PortCase> {};

TEST_P(ProgramEntryPortTest, GoesRemoteOnTheGivenPortAndFiles) {
  BoardWithAnUpload board;
  ASSERT_FALSE(HasFailure());
  board.line.params[5] = GetParam().parameter;
  board.Run();
  const BoardTree& tree = board.tree;
  const DoorFixture& t = board.t;
  EXPECT_EQ(t.door.session.ComPort, GetParam().port);
  EXPECT_FALSE(t.door.session.LocalMode);
  // 5, less the minute tick of the first poll: the session's marks start at 0.
  EXPECT_EQ(t.door.session.MinutesLeft, 4);
  EXPECT_EQ(t.door.session.InactivityLimit, 3);
  EXPECT_EQ(t.door.session.InactivityCountdown, 3);  // reloaded by the key waits
  EXPECT_EQ(tree.ReadDatabase().size(), 1u);
  // Only the end is compared, because the prompts and the filing write before the banner.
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
    BoardWithAnUpload board;
    ASSERT_FALSE(HasFailure());
    board.line.params[4] = unused;
    board.line.params[7] = unused;
    board.Run();
    const BoardTree& tree = board.tree;
    // The first value's files become the yardstick and the later two must equal them byte for
    // byte. Each pass has a board of its own, so nothing filed by one pass shows up in the next.
    if (log.empty()) {
      log = ReadFileBytes(tree.SysopLog());
      database = ReadFileBytes(tree.Database());
    }
    EXPECT_EQ(ReadFileBytes(tree.SysopLog()), log);
    EXPECT_EQ(ReadFileBytes(tree.Database()), database);
  }
}

struct EndCase {
  const char* name;
  std::function<void()> body;
  int exit_code;
  const char* shown;  // on standard output
};

class RunToEndTest : public testing::TestWithParam<EndCase> {};

TEST_P(RunToEndTest, GivesEachEndItsExitCode) {
  DoorFixture t;
  EXPECT_EQ(RunToEnd(t.door.session, t.door.console, GetParam().body), GetParam().exit_code);
  // Text the console still holds has to reach the terminal before the two are compared.
  FlushConsole(t.console);
  EXPECT_EQ(t.terminal.written, GetParam().shown);
}

// An end the program asks for keeps its own code, 2 or 101 here, while an escaped C++ exception
// gives 10. The thrown 42 is no std::exception and has no what(), so its message carries no detail
// in brackets.
INSTANTIATE_TEST_SUITE_P(
    Ends, RunToEndTest,
    testing::Values(EndCase{"Returned", [] {}, 0, ""},
                    EndCase{"ProgramEnd", [] { EndProgram(ExitCode::kTimeUp); }, 2, ""},
                    EndCase{"RuntimeError",
                            [] {
                              FailRuntime(101, {0x0001, 0x0058});
                            },
                            101, "Runtime error 101 at 0001:0058.\r\n"},
                    EndCase{"OutOfMemory", [] { throw std::bad_alloc(); }, 10,
                            "Tamberlo: out of memory; the run ended.\r\n"},
                    EndCase{"OtherException", [] { throw std::out_of_range("index 7"); }, 10,
                            "Tamberlo: internal failure (index 7); the run ended.\r\n"},
                    EndCase{"AnythingElse", [] { throw 42; }, 10,
                            "Tamberlo: internal failure; the run ended.\r\n"}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
