// The [board] keys fill the door line's options the line left out: an option on the line
// wins, then DSZLOG for the DSZ log, then the key.
#include "upload/board_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fakes/fake_environment.h"
#include "tests/support/case_name.h"

namespace {

struct BoardKeysCase {
  std::string name;
  CommandLine line;
  std::string dszlog;  // the environment's DSZLOG
  CommandLine settled;
};

void PrintTo(const BoardKeysCase& c, std::ostream* os) { *os << c.name; }

CommandLine Options(const char* drop, const char* dsz, const char* result) {
  CommandLine line;
  line.drop_file = drop;
  line.dsz_log = dsz;
  line.result_file = result;
  return line;
}

class BoardKeysTest : public testing::TestWithParam<BoardKeysCase> {};

TEST_P(BoardKeysTest, TheLineThenTheEnvironmentThenTheKey) {
  const BoardKeysCase& c = GetParam();
  const BoardSection board{"KEY.SYS", "key.log", "key.json"};
  FakeEnvironment environment;
  if (!c.dszlog.empty()) environment.values["DSZLOG"] = c.dszlog;
  const CommandLine settled = WithBoardKeys(c.line, board, environment);
  EXPECT_EQ(settled.drop_file, c.settled.drop_file);
  EXPECT_EQ(settled.dsz_log, c.settled.dsz_log);
  EXPECT_EQ(settled.result_file, c.settled.result_file);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BoardKeysTest,
    testing::Values(BoardKeysCase{"KeysFillTheMissingOptions", Options("", "", ""), "",
                                  Options("KEY.SYS", "key.log", "key.json")},
                    BoardKeysCase{"OptionsWin", Options("LINE.SYS", "line.log", "line.json"), "",
                                  Options("LINE.SYS", "line.log", "line.json")},
                    // The run reads DSZLOG itself when the line names no log.
                    BoardKeysCase{"DszlogWinsTheKey", Options("", "", ""), "env.log",
                                  Options("KEY.SYS", "", "key.json")},
                    BoardKeysCase{"TheOptionWinsDszlog", Options("", "line.log", ""), "env.log",
                                  Options("KEY.SYS", "line.log", "key.json")}),
    CaseName());

}  // namespace
