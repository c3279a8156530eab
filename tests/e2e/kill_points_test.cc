// A run killed outright (SIGKILL) at each write of the caller's credit and of an answer
// of the description pass: the credit lands whole or not at all, and an answer whole or
// not at all, so the record still reads "?" and the caller's next run asks for it again.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "records/real6.h"
#include "tests/support/case_name.h"
#include "tests/support/e2e_run.h"

namespace {

struct KillCase {
  const char* name;
  const char* kill_at;  // RunSpec::kill_at
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class KilledAtTheCredit : public testing::TestWithParam<KillCase> {};

TEST_P(KilledAtTheCredit, CreditsBothCountersOrNeither) {
  BoardTree board({{"SYSOP"}, {"JOHN SMITH", false, 10, 4}});
  WriteFileBytes(board.upload / "ONE.ZIP", std::string(3000, 'u'));  // 3 KB
  e2e::RunSpec spec = e2e::BoardRun(board);
  spec.kill_at = GetParam().kill_at;

  const e2e::RunResult run = e2e::Run(spec);

  ASSERT_EQ(run.signal, SIGKILL) << run.out;
  const UserRecord caller = board.ReadUser(1);
  const int64_t kilobytes = RoundReal6(caller.UploadKilobytes);
  EXPECT_TRUE((kilobytes == 10 && caller.UploadCount == 4) ||
              (kilobytes == 13 && caller.UploadCount == 5))
      << kilobytes << " kilobytes, " << caller.UploadCount << " files";
}

INSTANTIATE_TEST_SUITE_P(Points, KilledAtTheCredit,
                         testing::Values(KillCase{"BeforeItsFirstWrite",
                                                  "before pwrite 1 USER.LST"},
                                         KillCase{"AfterItsFirstWrite", "after pwrite 1 USER.LST"}),
                         CaseName());

class KilledAtAnAnswer : public testing::TestWithParam<KillCase> {};

TEST_P(KilledAtAnAnswer, LeavesTheRecordToBeAskedForAgain) {
  BoardTree board;
  WriteFileBytes(board.upload / "ONE.ZIP", "one");
  e2e::RunSpec spec = e2e::BoardRun(board);
  spec.kill_at = GetParam().kill_at;  // the record is the database's first write

  const e2e::RunResult killed = e2e::Run(spec);

  ASSERT_EQ(killed.signal, SIGKILL) << killed.out;
  ASSERT_EQ(board.ReadDatabase().size(), 1u);
  const std::string left = board.ReadDatabase()[0].Description.str();
  ASSERT_TRUE(left == "?" || left == e2e::AnswerFor("ONE.ZIP")) << '"' << left << '"';
  // The caller's next run that files a file asks for what is still "?".
  WriteFileBytes(board.upload / "TWO.ZIP", "two");
  const e2e::RunResult rerun = e2e::Run(e2e::BoardRun(board));
  ASSERT_FALSE(rerun.hung) << rerun.out;
  EXPECT_EQ(rerun.exit_code, 0) << rerun.out;
  EXPECT_EQ(rerun.line.find("Enter the description for ONE.ZIP") != std::string::npos, left == "?")
      << rerun.line;
  for (const FileListRecord& record : board.ReadDatabase()) {
    EXPECT_EQ(record.Description.str(), e2e::AnswerFor(record.FileName.str()));
  }
}

INSTANTIATE_TEST_SUITE_P(Points, KilledAtAnAnswer,
                         testing::Values(KillCase{"AfterItsFirstWrite", "after pwrite 2 FILES.DAT"},
                                         KillCase{"AfterItsSecondWrite",
                                                  "after pwrite 3 FILES.DAT"}),
                         CaseName());

}  // namespace
