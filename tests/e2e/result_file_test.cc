// The result file (--result) of a run as the board starts it: written whole at the end of
// a run however it ended, and never seen half written, even by a run killed outright.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "tests/support/case_name.h"
#include "tests/support/e2e_run.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kOldDocument = "{\"from\": \"the run before\"}\n";

e2e::RunSpec ResultRun(const BoardTree& board, const fs::path& result) {
  e2e::RunSpec spec = e2e::BoardRun(board);
  spec.args.insert(spec.args.begin(), {"--result", result.string()});
  return spec;
}

TEST(ResultFileRun, ANormalRunWritesItsDocument) {
  BoardTree board;
  board.AddUpload("GAME.ZIP", 3000);
  const fs::path result = board.root / "result.json";
  const e2e::RunResult run = e2e::Run(ResultRun(board, result));
  ASSERT_FALSE(run.hung) << run.out;
  EXPECT_EQ(run.exit_code, 0) << run.out;
  const std::string document = ReadFileBytes(result);
  EXPECT_NE(document.find("\"exit_code\": 0,\n  \"complete\": true,"), std::string::npos)
      << document;
  EXPECT_NE(document.find("{\"dos_name\": \"GAME.ZIP\", \"host_name\": \"GAME.ZIP\", \"size\": "
                          "3000, \"outcome\": \"filed\", \"description\": \"About GAME.ZIP\"}"),
            std::string::npos)
      << document;
  EXPECT_NE(document.find("\"credit\": {\"files\": 1, \"kilobytes\": 3, \"written\": true}"),
            std::string::npos)
      << document;
}

struct EarlyEndCase {
  std::string name;
  std::function<void(e2e::DoorProcess&)> end;
  int exit_code;
};

class ResultAfterAnEarlyEnd : public testing::TestWithParam<EarlyEndCase> {};

// The caller leaves while the first prompt waits: the uploads are filed and credited,
// and the document says so with the end's exit code.
TEST_P(ResultAfterAnEarlyEnd, TheDocumentHoldsWhatTheRunDid) {
  const EarlyEndCase& c = GetParam();
  BoardTree board;
  board.AddUpload("GAME.ZIP", 3000);
  const fs::path result = board.root / "result.json";
  e2e::RunSpec spec = ResultRun(board, result);
  spec.describe = nullptr;
  e2e::DoorProcess door(spec);
  ASSERT_TRUE(door.Await("=>"));
  c.end(door);
  const e2e::RunResult& run = door.Wait();
  ASSERT_FALSE(run.hung) << run.out;
  EXPECT_EQ(run.exit_code, c.exit_code) << run.out;
  const std::string document = ReadFileBytes(result);
  EXPECT_NE(document.find(e2e::Cat("\"exit_code\": ", std::to_string(c.exit_code),
                                   ",\n  \"complete\": true,")),
            std::string::npos)
      << document;
  EXPECT_NE(document.find("\"outcome\": \"filed\", \"description\": \"?\"}"), std::string::npos)
      << document;
  EXPECT_NE(document.find("\"written\": true"), std::string::npos) << document;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResultAfterAnEarlyEnd,
    testing::Values(EarlyEndCase{"CallerHangsUp", [](e2e::DoorProcess& door) { door.Hangup(); }, 1},
                    EarlyEndCase{"BoardSendsSigterm",
                                 [](e2e::DoorProcess& door) { door.Signal(SIGTERM); }, 1}),
    CaseName());

TEST(ResultFileRun, ARuntimeErrorWritesWhatIsKnown) {
  BoardTree board;
  board.AddUpload("GAME.ZIP", 3000);
  fs::remove(board.SysopLog());  // SYSOP.LOG is never created: the run fails at its open
  const fs::path result = board.root / "result.json";
  const e2e::RunResult run = e2e::Run(ResultRun(board, result));
  ASSERT_FALSE(run.hung) << run.out;
  EXPECT_EQ(run.exit_code, 2) << run.out;
  const std::string document = ReadFileBytes(result);
  EXPECT_NE(document.find("\"exit_code\": 2,\n  \"complete\": false,"), std::string::npos)
      << document;
  EXPECT_NE(document.find("\"caller\": {\"name\": \"John Smith\", \"record\": 2"),
            std::string::npos)
      << document;
  EXPECT_NE(document.find("\"uploads\": []"), std::string::npos) << document;
}

struct KillCase {
  std::string name;
  std::string kill_at;  // with the result file's name
  bool new_document;    // the result file holds the run's document; else the old one
};

class ResultUnderAKill : public testing::TestWithParam<KillCase> {};

// Killed anywhere, the result file is the one before or the run's whole: never a part.
TEST_P(ResultUnderAKill, TheFileIsTheOldOneOrTheNewOneWhole) {
  const KillCase& c = GetParam();
  BoardTree board;
  board.AddUpload("GAME.ZIP", 3000);
  const fs::path result = board.root / "result.json";
  WriteFileBytes(result, kOldDocument);
  e2e::RunSpec spec = ResultRun(board, result);
  spec.kill_at = c.kill_at;
  const e2e::RunResult run = e2e::Run(spec);
  ASSERT_EQ(run.signal, SIGKILL) << run.out;
  const std::string document = ReadFileBytes(result);
  if (c.new_document) {
    EXPECT_TRUE(document.starts_with("{\n  \"exit_code\": 0,")) << document;
    EXPECT_TRUE(document.ends_with("\n  ]\n}\n")) << document;
  } else {
    EXPECT_EQ(document, kOldDocument);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResultUnderAKill,
    testing::Values(KillCase{"WhileFiling", "after rename 1 GAME.ZIP", false},
                    KillCase{"BeforeTheRename", "before rename 1 result.json", false},
                    KillCase{"AfterTheRename", "after rename 1 result.json", true}),
    CaseName());

}  // namespace
