/*
 * Drives the session poll with a fake clock and checks what a change of time, a lost carrier or a
 * stop request does to the session. The poll compares the clock with two stored marks, one for the
 * minute and one for five seconds. A new minute takes one from MinutesLeft and, during a key wait,
 * one from the inactivity countdown; either reaching zero ends the run with its own exit code. The
 * marks therefore decide whether a test's first poll already counts as a tick.
 */
#include "door/poll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/input.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_line.h"
#include "tests/support/door_fixture.h"

namespace {

struct PollTest : ::testing::Test, DoorFixture {
  void SetUp() override {
    GoRemote();
    // Zero marks match just after midnight, so at 10:15 the first poll already sees a new minute
    // and takes MinutesLeft from 5 to 4. At 0:00:02 both marks work out as 0 and nothing ticks.
    door.session.LastMinuteMark = 0;
    door.session.LastFiveSecondMark = 0;
  }
  bool StatusRowsDrawn() const { return console.screen.at(1, 24).attribute == 0x70; }
  int MinutesLeftAfterPollAt(int hour, int minute, int second) {
    clock.Set(hour, minute, second);
    PollSession(door);
    return door.session.MinutesLeft;
  }
};

TEST_F(PollTest, TimeLimitCountsClockMinutesFromTheFirstPoll) {
  EXPECT_EQ(MinutesLeftAfterPollAt(10, 15, 30), 4);
  EXPECT_EQ(MinutesLeftAfterPollAt(10, 15, 59), 4);
  EXPECT_EQ(MinutesLeftAfterPollAt(10, 16, 0), 3);
  EXPECT_EQ(MinutesLeftAfterPollAt(10, 17, 10), 2);
  EXPECT_EQ(MinutesLeftAfterPollAt(10, 18, 20), 1);
  clock.Set(10, 19, 0);
  EXPECT_EQ(EndCode([&] { PollSession(door); }), 2);
  EXPECT_EQ(door.session.MinutesLeft, 0);
}

// A minute before the time limit the caller is told, once, on a line of its own.
TEST_F(PollTest, TheCallerIsToldAMinuteBeforeTheTimeLimit) {
  door.session.Snoop = false;
  EXPECT_EQ(MinutesLeftAfterPollAt(10, 15, 30), 4);
  // The clock has moved on by two minutes since the last poll, yet one minute is taken, from 4 to
  // 3: the poll counts a changed mark once, however far it moved.
  EXPECT_EQ(MinutesLeftAfterPollAt(10, 17, 10), 3);
  EXPECT_EQ(MinutesLeftAfterPollAt(10, 17, 59), 3);
  EXPECT_TRUE(line.sent.empty());
  EXPECT_EQ(MinutesLeftAfterPollAt(10, 18, 20), 2);
  EXPECT_TRUE(line.sent.empty());
  EXPECT_EQ(MinutesLeftAfterPollAt(10, 19, 0), 1);
  EXPECT_EQ(line.sent, "One minute left\r\n");
  EXPECT_EQ(MinutesLeftAfterPollAt(10, 19, 30), 1);
  EXPECT_EQ(line.sent, "One minute left\r\n");
  clock.Set(10, 20, 0);
  EXPECT_EQ(EndCode([&] { PollSession(door); }), 2);
  EXPECT_EQ(line.sent, "One minute left\r\n");
}

TEST_F(PollTest, FirstSecondsOfMidnightMakeNoTick) {
  EXPECT_EQ(MinutesLeftAfterPollAt(0, 0, 2), 5);
  EXPECT_EQ(door.session.LastMinuteMark, 0);
  EXPECT_EQ(door.session.LastFiveSecondMark, 0);
}

// The minute mark is compared for difference, not for order. It goes from 1439 at 23:59 to 0 at
// midnight and to 1380 at 23:00, and both changes take one minute.
TEST_F(PollTest, MidnightAndAClockSetBackTickLikeAnyChange) {
  EXPECT_EQ(MinutesLeftAfterPollAt(23, 59, 59), 4);
  EXPECT_EQ(MinutesLeftAfterPollAt(0, 0, 0), 3);
  EXPECT_EQ(MinutesLeftAfterPollAt(23, 0, 0), 2);
}

TEST_F(PollTest, TicksDuringOutputLeaveTheInactivityCountdownAlone) {
  door.session.InactivityCountdown = 3;
  clock.Set(10, 15, 30);
  PollSession(door);
  EXPECT_EQ(door.session.MinutesLeft, 4);
  EXPECT_EQ(door.session.InactivityCountdown, 3);
  EXPECT_TRUE(line.sent.empty());
}

TEST_F(PollTest, TimeUsedUpDuringAKeyWaitTakesExitTwoAndLeavesTheCountdown) {
  door.session.MinutesLeft = 1;
  door.session.WaitingForKey = true;
  door.session.InactivityCountdown = 2;
  EXPECT_EQ(EndCode([&] { PollSession(door); }), 2);
  EXPECT_EQ(door.session.InactivityCountdown, 2);
}

TEST_F(PollTest, CarrierLostEndsWithOneInRemoteModeOnly) {
  line.carrier = false;
  door.session.LocalMode = true;
  PollSession(door);
  EXPECT_EQ(Calls("look"), 0);
  door.session.LocalMode = false;
  EXPECT_EQ(EndCode([&] { PollSession(door); }), 1);
}

TEST_F(PollTest, EachRemotePollLooksAtTheLine) {
  PollSession(door);
  EXPECT_EQ(Calls("look"), 1);
  door.session.LocalMode = true;
  PollSession(door);
  EXPECT_EQ(Calls("look"), 1);
}

TEST_F(PollTest, AStopRequestEndsTheRunLikeALostCarrier) {
  PollSession(door);
  stop.requested = true;
  EXPECT_EQ(EndCode([&] { PollSession(door); }), 1);
  // A lost carrier is ignored in local mode, but a stop request ends the run there too.
  door.session.LocalMode = true;
  EXPECT_EQ(EndCode([&] { PollSession(door); }), 1);
}

TEST_F(PollTest, StatusLinesRedrawOnlyWhileOn) {
  clock.Set(10, 15, 30);
  PollSession(door);
  EXPECT_FALSE(StatusRowsDrawn());
  door.session.StatusLineOn = true;
  // The minute is the same as before, but the five-second mark moves from 186 to 187, which is
  // enough for a redraw.
  clock.Set(10, 15, 35);
  PollSession(door);
  EXPECT_TRUE(StatusRowsDrawn());
}

TEST_F(PollTest, TheLastMinuteIsShownBeforeTheTimeLimitEnds) {
  door.session.MinutesLeft = 1;
  door.session.StatusLineOn = true;
  door.session.StatusPage = 3;
  clock.Set(10, 15, 30);
  EXPECT_EQ(EndCode([&] { PollSession(door); }), 2);
  EXPECT_NE(Row(24).find("0 Min"), std::string::npos) << Row(24);
}

TEST(PollMarks, AWaitLastsUntilTheNextFiveSecondMark) {
  struct Case {
    DosTime now;
    int ms;
  };
  // A time exactly on a mark waits the full 5000 ms, not 0. From 32.5 seconds the next mark is at
  // 35, so 2500 ms remain.
  for (const Case& c : {Case{{10, 15, 30, 0}, 5000}, Case{{10, 15, 34, 990}, 10},
                        Case{{10, 15, 32, 500}, 2500}, Case{{23, 59, 59, 0}, 1000}}) {
    EXPECT_EQ(MsToNextMark(c.now), c.ms) << c.now.second << "." << c.now.milliseconds;
  }
}

// A line that notes the time of day of every byte sent, and each flush that hands sent
// bytes to the device.
struct TimedLine : FakeLine {
  explicit TimedLine(FakeClock& clock) : clock(clock) {}
  FakeClock& clock;
  std::vector<std::string> sent_at;
  bool unflushed = false;
  size_t Send(std::string_view bytes) override {
    for (size_t i = 0; i < bytes.size(); ++i) {
      char at[16];
      std::snprintf(at, sizeof at, "%02d:%02d:%02d", clock.time.hour, clock.time.minute,
                    clock.time.second);
      sent_at.push_back(at);
    }
    unflushed = unflushed || !bytes.empty();
    return FakeLine::Send(bytes);
  }
  void Flush() override {
    // Flushes with nothing newly sent are left out, so the record holds one "flush" after a run of
    // bytes, however often the poll flushes.
    if (unflushed) sent_at.push_back("flush");
    unflushed = false;
  }
};

TEST(PollInactivity, WarningBellThenThreeBellsAPauseAndExitThree) {
  DoorFixture f;
  TimedLine line(f.clock);
  Door door{{f.door.session, f.clock, line, f.console, f.waiter, f.stop}, f.environment, f.dos};
  door.session.LocalMode = false;
  door.session.MinutesLeft = 100;
  door.session.InactivityLimit = 3;
  f.clock.Set(10, 15, 59);
  // The marks are set to match 10:15:59, 615 and 191, so the start is no tick. The countdown then
  // goes from 3 to 2 at 10:16, to 1 with the warning bell at 10:17, and to 0 with three bells and
  // the exit at 10:18.
  door.session.LastMinuteMark = 10 * 60 + 15;
  door.session.LastFiveSecondMark = (15 * 60 + 59) / 5;

  EXPECT_EQ(EndCode([&] { GetKey(door); }), 3);
  EXPECT_EQ(line.sent, "\a\a\a\a");
  // The last flush comes before the pause: nothing polls after it.
  EXPECT_EQ(line.sent_at, (std::vector<std::string>{"10:17:00", "flush", "10:18:00", "10:18:00",
                                                    "10:18:00", "flush"}));
  ASSERT_FALSE(f.clock.sleeps.empty());
  EXPECT_EQ(f.clock.sleeps.back(), 1000);
  EXPECT_EQ(door.session.InactivityCountdown, 0);
  EXPECT_TRUE(f.Shown().empty()) << "the bells are for the caller only";
}

TEST(PollInactivity, AKeyBeforeTheThirdMinuteStartsTheNextWaitAfresh) {
  DoorFixture f;
  f.GoRemote();
  f.door.session.MinutesLeft = 100;
  f.clock.Set(10, 15, 59);
  f.SettleMarks();
  f.door.session.InactivityCountdown = 3;
  // Two minute changes pass without a key; then the caller types.
  for (;;) {
    f.door.session.WaitingForKey = true;
    PollSession(f.door);
    f.door.session.WaitingForKey = false;
    if (f.clock.time.minute == 17) break;
    f.clock.AdvanceMs(50);
  }
  EXPECT_EQ(f.door.session.InactivityCountdown, 1);
  EXPECT_EQ(f.line.sent, "\a");
  f.CallerTypes("k");
  EXPECT_EQ(GetKey(f.door), 'k');
  EXPECT_EQ(f.door.session.InactivityCountdown, 3);
}

}  // namespace
