// The built program with the caller's line over TCP on the loopback: a telnet client
// typing on a telnet:K socket, and a tcp:HOST:PORT line the program connects to.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/board_tree.h"
#include "tests/support/e2e_run.h"
#include "tests/support/loopback_port.h"

namespace fs = std::filesystem;

namespace {

const std::string kAnswer = "New game";
const std::string kPrompt = "Enter the description for NEW.ZIP";

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

std::string TwoDigits(int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); }

class NetworkLineEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(e2e::kFakeTime)) GTEST_SKIP() << "libfaketime is not installed";
    tree.AddUpload("new.zip", 600);
  }
  e2e::RunSpec Call(e2e::LineKind line) const {
    e2e::RunSpec spec;
    spec.args = e2e::Parameters(tree.Line());
    spec.cwd = tree.root;
    spec.faketime = "@1992-04-05 10:15:30";
    spec.line = line;
    return spec;
  }
  std::string StoredDescription() const {
    const auto records = tree.ReadDatabase();
    return records.empty() ? "(no record)" : records.back().Description.str();
  }

  BoardTree tree;
};

TEST_F(NetworkLineEndToEnd, ATelnetClientShowsEachTypedKeyOnceAndTheDescriptionIsStored) {
  ASSERT_TRUE(fs::exists("/usr/bin/telnet")) << "the telnet package is missing (scripts/setup)";
  e2e::DoorProcess door(Call(e2e::LineKind::kTelnetClient));
  ASSERT_TRUE(door.Await(kPrompt + "\r\n=>")) << door.Wait().line;
  // Each key shows as soon as it is typed: the program has it, not only the client.
  for (char key : kAnswer) {
    door.Type(std::string(1, key));
    ASSERT_TRUE(door.Await(std::string(1, key))) << door.Wait().line;
  }
  door.Type("\r");
  const e2e::RunResult& run = door.Wait();
  EXPECT_EQ(run.exit_code, 0);
  // Shown once: the client does not echo it too, before or after the line end.
  EXPECT_EQ(Count(run.line, kAnswer), 1u) << run.line;
  EXPECT_NE(run.line.find(kPrompt + "\r\n=>" + kAnswer + "\r\n\r\n"), std::string::npos)
      << run.line;
  EXPECT_EQ(StoredDescription(), kAnswer);
}

TEST_F(NetworkLineEndToEnd, ATcpLineIsServedThroughTheConnectionItMakes) {
  e2e::RunSpec spec = Call(e2e::LineKind::kTcp);
  spec.describe = [](const std::string&) { return kAnswer; };
  const e2e::RunResult run = e2e::Run(spec);
  EXPECT_EQ(run.exit_code, 0);
  // Raw bytes: no negotiation, no doubled 255, line ends as sent.
  EXPECT_EQ(run.line,
            "Matching upload with log...\r\n" + kPrompt + "\r\n=>" + kAnswer + "\r\n\r\n");
  EXPECT_EQ(StoredDescription(), kAnswer);
}

TEST_F(NetworkLineEndToEnd, ATcpLineWhoseOtherSideHangsUpIsALostCarrier) {
  e2e::DoorProcess door(Call(e2e::LineKind::kTcp));
  ASSERT_TRUE(door.Await("=>"));
  door.Hangup();
  const e2e::RunResult& run = door.Wait();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(StoredDescription(), "?");
  EXPECT_TRUE(fs::exists(tree.files / "new.zip"));
}

TEST_F(NetworkLineEndToEnd, ARefusedTcpPortIsNamedToTheOperatorAndEndsWithOne) {
  // A port bound but not listening refuses connections, and no one else can take it.
  LoopbackPort refusing(/*listening=*/false);
  ASSERT_FALSE(HasFailure()) << "no port was bound";
  const std::string value = "tcp:127.0.0.1:" + std::to_string(refusing.port);
  e2e::RunSpec spec = Call(e2e::LineKind::kPty);
  spec.env["FOSSIL_COM1"] = value;
  // The door tries for 30 seconds of its clock: a stopped clock that the test moves on
  // 10 seconds at a time, each step read by the door before the next, until the run ends.
  // A step is less than the whole wait, so the door's first try is answered within it
  // (refused), whichever of the door's reads a step follows.
  spec.faketime = "1992-04-05 10:15:30";
  spec.faketime_file = tree.root / "clock";
  e2e::DoorProcess door(spec);
  for (int step = 1; step <= 200; ++step) {
    const int seconds = 15 * 60 + 30 + 10 * step;
    const std::string time = e2e::Cat("1992-04-05 ", TwoDigits(10 + seconds / 3600), ":",
                                      TwoDigits(seconds / 60 % 60), ":", TwoDigits(seconds % 60));
    if (!door.StepClock(time, 1)) break;
  }
  const e2e::RunResult& run = door.Wait();
  ASSERT_FALSE(run.hung) << run.out;
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("Cannot open COM1 (FOSSIL_COM1=" + value + "): Connection refused\r\n"),
            std::string::npos)
      << run.out;
}

}  // namespace
