/*
 * Checks that an end of the session takes effect at once, or is kept while ends are held. Between
 * HoldSessionEnds and ReleaseSessionEnds, EndSession returns to its caller, TalkingStopped turns
 * true and further output is dropped; the release hands back the kept exit code. The table test
 * runs this against the ways in which the line, a stop request or the clock can end a session.
 */
#include "door/session_end.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "door/output.h"
#include "tests/support/case_name.h"
#include "tests/support/door_fixture.h"

namespace {

struct SessionEndTest : ::testing::Test, DoorFixture {
  void SetUp() override { GoRemote(); }
};

TEST_F(SessionEndTest, AnEndNotHeldEndsTheProgram) {
  EXPECT_EQ(EndCode([&] { EndSession(door.session, ExitCode::kTimeUp); }), 2);
  HoldSessionEnds(door.session);
  EXPECT_EQ(ExitStatus(ReleaseSessionEnds(door.session)), 0);
  EXPECT_EQ(EndCode([&] { EndSession(door.session, ExitCode::kCarrierLost); }), 1);
}

TEST_F(SessionEndTest, WhileHeldTheFirstEndIsKeptUntilReleased) {
  HoldSessionEnds(door.session);
  EXPECT_FALSE(TalkingStopped(door.session));
  EndSession(door.session, ExitCode::kTimeUp);
  // The second end must not replace the first: the release gives 2, not 1. It also clears the kept
  // end, so the next EndSession ends the run at once.
  EndSession(door.session, ExitCode::kCarrierLost);
  EXPECT_TRUE(TalkingStopped(door.session));
  EXPECT_EQ(ExitStatus(ReleaseSessionEnds(door.session)), 2);
  EXPECT_FALSE(TalkingStopped(door.session));
  EXPECT_EQ(EndCode([&] { EndSession(door.session, ExitCode::kCarrierLost); }), 1);
}

// How the line, the board or the clock ends the session.
struct WatchdogCase {
  std::string name;
  std::function<void(DoorFixture&)> happen;
  int exit_code;
  std::string sent;  // what the line received of the texts
};

// GoogleTest calls this to print a parameter, so a failure shows the case name instead of the raw
// bytes of the struct.
void PrintTo(const WatchdogCase& c, std::ostream* os) { *os << c.name; }

struct HeldWatchdogTest : ::testing::TestWithParam<WatchdogCase>, DoorFixture {
  void SetUp() override { GoRemote(); }
};

TEST_P(HeldWatchdogTest, StopsTheTalkingAndReturns) {
  const WatchdogCase& c = GetParam();
  HoldSessionEnds(door.session);
  c.happen(*this);

  WriteLineToCaller(door, "Matching");
  // Counted after the first write, because that write may still poll or send before it finds the
  // session ended.
  const size_t requests = line.calls.size();
  WriteLineToCaller(door, "Next");
  WriteToCaller(door, "=>");
  NewLine(door);

  EXPECT_EQ(line.sent, c.sent);
  EXPECT_TRUE(TalkingStopped(door.session));
  EXPECT_EQ(line.calls.size(), requests) << "a stopped session still used the line";
  EXPECT_EQ(ExitStatus(ReleaseSessionEnds(door.session)), c.exit_code);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HeldWatchdogTest,
    testing::Values(
        WatchdogCase{"CarrierLost", [](DoorFixture& f) { f.line.carrier = false; }, 1, ""},
        WatchdogCase{"Terminated", [](DoorFixture& f) { f.stop.requested = true; }, 1, ""},
        WatchdogCase{"TimeUsedUp",
                     [](DoorFixture& f) {
                       // The new minute takes the last one away in the poll before the text, so
                       // nothing is sent.
                       f.door.session.MinutesLeft = 1;
                       f.clock.Set(10, 16, 0);
                     },
                     2, ""},
        WatchdogCase{"TransmitTimeOut",
                     [](DoorFixture& f) {
                       // Room for one byte lets "M" out before the time-out strikes.
                       f.line.block_room = 1;
                       f.line.timeout_on_send = 1;
                     },
                     7, "M"},
        WatchdogCase{"NoRoomForAMinute", [](DoorFixture& f) { f.line.transmit_room = false; }, 7,
                     ""}),
    CaseName());

}  // namespace
