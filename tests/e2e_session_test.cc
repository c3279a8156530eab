// The built program on a board tree with a real caller's line: a pty, a telnet socket or
// standard input and output, its clock driven by libfaketime.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "door/startup.h"
#include "tests/board_tree.h"
#include "tests/e2e_support.h"
#include "upload/program_entry.h"

namespace fs = std::filesystem;

namespace {

const std::string kStartUp = "\r\n" + std::string(kStartBanner) + "\r\n";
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
    ASSERT_FALSE(line.slave_path.empty());
    tree.AddUpload("new.zip", 600);
  }
  // The board's usual call: the eight parameters, port 1 on the pty.
  e2e::DoorOptions Call() const {
    e2e::DoorOptions options;
    options.parameters = e2e::Parameters(tree.Line());
    options.environment["FOSSIL_COM1"] = line.slave_path;
    options.directory = tree.root.string();
    return options;
  }
  // Plays the caller on its end of the line: answers the prompt, then reads to the end of
  // the run; what the caller received.
  std::string Converse(int fd) {
    std::string received = e2e::ReadUntil(fd, "=>");
    e2e::WriteAll(fd, kAnswer + "\r");
    return received + e2e::ReadUntilExit(fd, door);
  }
  // Runs the board's call with the caller's line on a socket, passed to the door as the
  // descriptors given; what the caller received. A run that fails asks nothing.
  std::string RunOnSocket(const std::string& port, std::initializer_list<int> descriptors,
                          bool prompted = true) {
    e2e::SocketLine socket;
    e2e::DoorOptions options = Call();
    options.environment["FOSSIL_COM1"] = port;
    for (int fd : descriptors) options.descriptors[fd] = socket.door;
    door.Start(options);
    close(socket.door);  // the door holds its end now
    socket.door = -1;
    return prompted ? Converse(socket.caller) : e2e::ReadUntilExit(socket.caller, door);
  }
  bool Filed() const {
    return fs::exists(tree.files / "new.zip") && !fs::exists(tree.upload / "new.zip") &&
           tree.SysopLogLines().size() == 3 && tree.SysopLogLines()[1] == kFiledLine;
  }

  BoardTree tree;
  e2e::CallerPty line;
  e2e::DoorProcess door;
};

TEST_F(SessionEndToEnd, NoLocalTextReachesTheCallersLine) {
  door.Start(Call());
  const std::string received = Converse(line.master);
  EXPECT_EQ(door.Wait(), 0);
  // Start-up, the transfer log's notice and the closing banner are for the operator only.
  EXPECT_EQ(received, kDialogue);
  EXPECT_EQ(door.Stdout(), kShown);
  EXPECT_EQ(door.Stderr(), "");
  EXPECT_TRUE(Filed());
}

TEST_F(SessionEndToEnd, AMissingRezuvDirectoryEndsWithSixBeforeAnythingIsFiled) {
  e2e::DoorOptions options = Call();
  options.environment["REZUV"] = "C:\\NOPE\\";
  const auto before = tree.Snapshot();
  door.Start(options);
  const std::string received = e2e::ReadUntilExit(line.master, door);
  EXPECT_EQ(door.Wait(), 6);
  EXPECT_EQ(door.Stdout(),
            "A Directory Change error has occured trying to locate\r\n"
            "C:\\NOPE\r\n");
  EXPECT_EQ(received, "");
  auto after = tree.Snapshot();
  after.erase("door.stdout");
  after.erase("door.stderr");
  EXPECT_EQ(after, before);
}

TEST_F(SessionEndToEnd, AnExistingRezuvDirectoryIsOnlyTested) {
  e2e::DoorOptions options = Call();
  options.environment["REZUV"] = tree.files.string() + "\\";
  door.Start(options);
  Converse(line.master);
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(door.Stdout(), kShown);
  EXPECT_TRUE(Filed());
}

TEST_F(SessionEndToEnd, OutBufferedRunsTheSame) {
  e2e::DoorOptions options = Call();
  options.environment["OUTBUFF"] = "on";
  door.Start(options);
  const std::string received = Converse(line.master);
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(received, kDialogue);
  EXPECT_EQ(door.Stdout(), kShown);
  EXPECT_TRUE(Filed());
}

TEST_F(SessionEndToEnd, RedirectedOutputHoldsTheDebugNoticeBeforeTheBanner) {
  e2e::DoorOptions options;
  options.environment["WK_DEBUG"] = "On";
  options.directory = tree.root.string();
  door.Start(options);
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(door.Stdout(), "Debugging Log enabled - WK_DEBUG.LOG\r\n" + kStartUp + kBanner);
}

TEST_F(SessionEndToEnd, ALineThatCannotBeOpenedIsNamedToTheOperator) {
  e2e::DoorOptions options = Call();
  options.environment["FOSSIL_COM1"] = tree.root.string() + "/no-such-tty";
  door.Start(options);
  door.Wait();
  const std::string shown = door.Stdout();
  ASSERT_EQ(shown.substr(0, kStartUp.size()), kStartUp);
  const std::string problem = shown.substr(kStartUp.size(), shown.find("\r\n", kStartUp.size()));
  EXPECT_NE(problem.find("COM1"), std::string::npos) << problem;
  EXPECT_NE(problem.find("no-such-tty"), std::string::npos) << problem;
}

TEST_F(SessionEndToEnd, ATelnetSocketIsTheCallersLine) {
  EXPECT_EQ(RunOnSocket("telnet:3", {3}), kDialogue);
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(door.Stdout(), kShown);
  EXPECT_TRUE(Filed());
}

TEST_F(SessionEndToEnd, OnAStdioLineTheLocalScreenIsStandardError) {
  EXPECT_EQ(RunOnSocket("stdio", {0, 1}), kDialogue);
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(door.Stderr(), kShown);
  EXPECT_TRUE(Filed());
}

TEST_F(SessionEndToEnd, OnAStdioLineTheRuntimeErrorReportGoesToStandardError) {
  fs::remove(tree.UserFile());
  EXPECT_EQ(RunOnSocket("stdio", {0, 1}, false), "");
  EXPECT_EQ(door.Wait(), 2);
  EXPECT_EQ(door.Stderr(), kStartUp + "Runtime error 002 at 0001:0020.\r\n");
}

}  // namespace
