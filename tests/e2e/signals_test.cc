// SIGTERM (the board or the system stopping the node), SIGHUP (the line or the node's
// terminal hung up), SIGINT and SIGQUIT end a run as a lost carrier does: exit code 1, the
// records answered so far written, and the node's terminal back in the modes it had. So do
// SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU and SIGVTALRM, which mean nothing to the run.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <string>

#include "records/file_list_record.h"
#include "tests/support/e2e_run.h"

namespace {

class Signalled : public testing::TestWithParam<int> {};

TEST_P(Signalled, EndsLikeCarrierLossAndRestoresTheTerminal) {
  BoardTree board;
  for (const char* name : {"ONE.ZIP", "TWO.ZIP"})
    WriteFileBytes(board.upload / name, std::string(2000, 'x'));
  e2e::Snapshot before = e2e::Take(board);
  e2e::RunSpec spec = e2e::BoardRun(board);
  spec.terminal = true;
  // The first prompt is answered; the signal comes while the second waits.
  int prompts = 0;
  bool sent = false;
  spec.watch = [&](pid_t pid, const std::string&, const std::string& line) {
    size_t first = line.find("Enter the description for ");
    if (sent || first == std::string::npos) return;
    size_t second = line.find("Enter the description for ", first + 1);
    if (second == std::string::npos || line.find("=>", second) == std::string::npos) return;
    kill(pid, GetParam());
    sent = true;
  };
  spec.describe = [&](const std::string& name) -> std::optional<std::string> {
    if (++prompts > 1) return std::nullopt;
    return e2e::AnswerFor(name);
  };

  e2e::RunResult run = e2e::Run(spec);

  ASSERT_TRUE(sent) << "the run asked for no second description";
  ASSERT_FALSE(run.hung);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.modes_after, run.modes_before) << "the terminal was not restored";
  e2e::ExpectNothingLost(board, before);
  std::string database = ReadFileBytes(board.Database());
  ASSERT_EQ(database.size(), 2u * kFileListRecordSize);
  int answered = 0;
  for (size_t at = 0; at < database.size(); at += kFileListRecordSize) {
    FileListRecord r = e2e::RecordAt(database, at / kFileListRecordSize);
    answered += r.Description.str() == e2e::AnswerFor(r.FileName.str());
  }
  EXPECT_EQ(answered, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, Signalled,
                         testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2,
                                         SIGALRM, SIGXCPU, SIGVTALRM),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string("SIG") + sigabbrev_np(info.param);
                         });

}  // namespace
