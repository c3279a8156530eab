// The built program on a board tree with a real caller's line: a pty, a telnet socket or
// standard input and output, its clock driven by libfaketime.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "tests/support/board_tree.h"
#include "tests/support/e2e_run.h"
#include "upload/program_entry.h"

namespace fs = std::filesystem;

namespace {

using e2e::kStartUp;

const std::string kBanner(kClosingBanner);
const std::string kFiledLine = " - Tamberlo uploaded \"NEW.ZIP\" = 1K";
const std::string kAnswer = "New game";
// What the caller is sent for the one upload, the prompt answered: the match, the prompt,
// the echo and the two line ends after it. The local screen shows the same after the
// transfer log's notice.
const std::string kDialogue =
    "Matching upload with log...\r\nEnter the description for NEW.ZIP\r\n=>" + kAnswer + "\r\n\r\n";
const std::string kShown = kStartUp + "Reading Beta.log...\r\n" + kDialogue + kBanner;

class SessionEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(e2e::kFakeTime)) GTEST_SKIP() << "libfaketime is not installed";
    tree.AddUpload("new.zip", 600);
  }
  // The board's usual call: the eight parameters, port 1 on a pty; the caller answers
  // the prompt.
  e2e::RunSpec Call() const {
    e2e::RunSpec spec;
    spec.args = e2e::Parameters(tree.Line());
    spec.cwd = tree.root;
    spec.faketime = "@1992-04-05 10:15:30";
    spec.describe = [](const std::string&) { return kAnswer; };
    return spec;
  }
  // The board's call with the caller's line on a socket of this kind.
  e2e::RunSpec OnSocket(e2e::LineKind kind) const {
    e2e::RunSpec spec = Call();
    spec.line = kind;
    return spec;
  }
  bool Filed() const {
    return fs::exists(tree.files / "new.zip") && !fs::exists(tree.upload / "new.zip") &&
           tree.SysopLogLines().size() == 3 && tree.SysopLogLines()[1] == kFiledLine;
  }

  BoardTree tree;
};

TEST_F(SessionEndToEnd, NoLocalTextReachesTheCallersLine) {
  const e2e::RunResult run = e2e::Run(Call());
  EXPECT_EQ(run.exit_code, 0);
  // Start-up, the transfer log's notice and the closing banner are for the operator only.
  EXPECT_EQ(run.line, kDialogue);
  EXPECT_EQ(run.out, kShown);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(Filed());
}

TEST_F(SessionEndToEnd, AMissingRezuvDirectoryEndsWithSixBeforeAnythingIsFiled) {
  // The directory is shown without its last separator, whichever it is.
  for (const auto& [rezuv, shown] :
       {std::pair{"C:\\NOPE\\", "C:\\NOPE"}, std::pair{"/board/nope/", "/board/nope"}}) {
    e2e::RunSpec spec = Call();
    spec.env["REZUV"] = rezuv;
    const auto before = tree.Snapshot();
    const e2e::RunResult run = e2e::Run(spec);
    EXPECT_EQ(run.exit_code, 6) << rezuv;
    EXPECT_EQ(run.out, e2e::Cat("A Directory Change error has occured trying to locate\r\n",
                                std::string(shown), "\r\n"));
    EXPECT_EQ(run.line, "") << rezuv;
    EXPECT_EQ(tree.Snapshot(), before) << rezuv;
  }
}

TEST_F(SessionEndToEnd, AnExistingRezuvDirectoryIsOnlyTested) {
  e2e::RunSpec spec = Call();
  spec.env["REZUV"] = tree.files.string() + "\\";
  const e2e::RunResult run = e2e::Run(spec);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, kShown);
  EXPECT_TRUE(Filed());
}

TEST_F(SessionEndToEnd, OutBufferedRunsTheSame) {
  e2e::RunSpec spec = Call();
  spec.env["OUTBUFF"] = "on";
  const e2e::RunResult run = e2e::Run(spec);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.line, kDialogue);
  EXPECT_EQ(run.out, kShown);
  EXPECT_TRUE(Filed());
}

TEST_F(SessionEndToEnd, RedirectedOutputHoldsTheDebugNoticeBeforeTheBanner) {
  e2e::RunSpec spec;
  spec.env["WK_DEBUG"] = "On";
  spec.cwd = tree.root;
  spec.faketime = "@1992-04-05 10:15:30";
  const e2e::RunResult run = e2e::Run(spec);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "Debugging Log enabled - WK_DEBUG.LOG\r\n" + kStartUp + kBanner);
}

TEST_F(SessionEndToEnd, ALineThatCannotBeOpenedIsNamedToTheOperator) {
  e2e::RunSpec spec = Call();
  spec.env["FOSSIL_COM1"] = tree.root.string() + "/no-such-tty";
  const std::string shown = e2e::Run(spec).out;
  ASSERT_EQ(shown.substr(0, kStartUp.size()), kStartUp);
  const std::string problem = shown.substr(kStartUp.size(), shown.find("\r\n", kStartUp.size()));
  EXPECT_NE(problem.find("COM1"), std::string::npos) << problem;
  EXPECT_NE(problem.find("no-such-tty"), std::string::npos) << problem;
}

TEST_F(SessionEndToEnd, ATelnetSocketIsTheCallersLineAfterOurOfferToEcho) {
  const e2e::RunResult run = e2e::Run(OnSocket(e2e::LineKind::kTelnet));
  // IAC WILL ECHO, IAC WILL SUPPRESS-GO-AHEAD, once, before anything else.
  EXPECT_EQ(run.line, "\xff\xfb\x01\xff\xfb\x03" + kDialogue);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, kShown);
  EXPECT_TRUE(Filed());
}

TEST_F(SessionEndToEnd, OnAStdioLineTheLocalScreenIsStandardError) {
  const e2e::RunResult run = e2e::Run(OnSocket(e2e::LineKind::kStdio));
  EXPECT_EQ(run.line, kDialogue);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, kShown);
  EXPECT_TRUE(Filed());
}

TEST_F(SessionEndToEnd, OnAStdioLineTheRuntimeErrorReportGoesToStandardError) {
  fs::remove(tree.UserFile());
  const e2e::RunResult run = e2e::Run(OnSocket(e2e::LineKind::kStdio));
  EXPECT_EQ(run.line, "");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, kStartUp + "Runtime error 002 at 0001:0020.\r\n");
}

}  // namespace
