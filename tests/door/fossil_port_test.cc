/*
 * Checks sending and receiving through the door's serial line against a FakeLine, which records
 * its calls in order and the characters it took. FossilSend asks for room and sleeps between asks,
 * or with OutBuffered set sends at once and waits in the driver when refused. Tests that expect
 * the program to end run inside EndCode, which gives back the exit code: 7 for a line that stays
 * full, 1 for a lost carrier or a stop request.
 */
#include "door/fossil_port.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/fakes/fake_line.h"
#include "tests/support/door_fixture.h"

namespace {

using CallList = std::vector<std::string>;

// A line whose transmitter has no room for the first few asks.
// A line wait listener that runs the test's check, when it has one.
struct ListenerCall : LineWaitListener {
  ListenerCall() = default;
  explicit ListenerCall(std::function<void()> call) : call(std::move(call)) {}
  void BeforeLineWait() override {
    // An empty std::function throws when called, so a listener built without a check does nothing.
    if (call) call();
  }
  std::function<void()> call;
};

// The fixture's door as it stands, built with listener as its line wait listener.
Door ListeningDoor(DoorFixture& f, LineWaitListener& listener) {
  return Door{{f.door.session, f.clock, f.line, f.console, f.waiter, f.stop, &listener},
              f.environment,
              f.dos};
}

struct BusyLine : FakeLine {
  int asks_without_room = 0;
  bool HasRoom() override {
    // With 3 set, the asks see 3, 2 and 1 and find no room; the fourth sees 0 and finds it.
    // transmit_room is overwritten at each ask, so setting it by hand has no effect on HasRoom.
    transmit_room = asks_without_room <= 0;
    --asks_without_room;
    return FakeLine::HasRoom();
  }
};

// A remote door on a BusyLine whose first asks for room find none, built with a
// listener the test may give a check.
struct BusyDoor {
  explicit BusyDoor(int asks_without_room) {
    line.asks_without_room = asks_without_room;
    door.session.LocalMode = false;
  }
  DoorFixture f;
  BusyLine line;
  ListenerCall listener;
  // Members are built in the order declared, so door has to come after f, line and listener, which
  // it is given.
  Door door{{f.door.session, f.clock, line, f.console, f.waiter, f.stop, &listener},
            f.environment,
            f.dos};
};

struct FossilPortTest : ::testing::Test, DoorFixture {
  void SetUp() override { GoRemote(); }
};

TEST_F(FossilPortTest, EachCharacterWaitsForRoomThenIsSent) {
  FossilSend(door, 'a');
  FossilSend(door, 'b');
  EXPECT_EQ(line.calls, (CallList{"room", "send", "room", "send"}));
  EXPECT_EQ(line.sent, "ab");
}

TEST_F(FossilPortTest, OutBufferedSendsWithoutAskingForRoom) {
  door.session.OutBuffered = true;
  FossilSend(door, 'a');
  EXPECT_EQ(line.calls, CallList{"send"});
  EXPECT_EQ(line.sent, "a");
}

TEST_F(FossilPortTest, OutBufferedAFullLineIsWaitedForByTheDriver) {
  door.session.OutBuffered = true;
  line.transmit_room = false;
  FossilSend(door, 'a');
  // The refused 'a' is offered again after the wait, so it arrives once though send is called
  // twice.
  EXPECT_EQ(line.calls, (CallList{"send", "wait for room", "send"}));
  EXPECT_EQ(line.sent, "a");
}

TEST_F(FossilPortTest, TimeOutOnTheThirdOfFiveCharactersEndsWithSevenAfterThreeSends) {
  door.session.OutBuffered = true;
  line.timeout_on_send = 3;
  // Ending breaks out of the loop: a and b are sent, c times out, d and e are not tried.
  EXPECT_EQ(EndCode([&] {
              for (char c : std::string("abcde")) FossilSend(door, static_cast<uint8_t>(c));
            }),
            7);
  EXPECT_EQ(Calls("send"), 3);
  EXPECT_EQ(line.sent, "ab");
}

TEST(FossilPortWait, SleepsBrieflyUntilTheTransmitterHasRoom) {
  BusyDoor busy(3);
  FossilSend(busy.door, 'x');
  EXPECT_EQ(busy.line.sent, "x");
  // Without this the loop below would pass on an empty list.
  ASSERT_FALSE(busy.f.clock.sleeps.empty());
  for (int ms : busy.f.clock.sleeps) EXPECT_LE(ms, 10);
}

TEST_F(FossilPortTest, NoRoomForSixtySecondsEndsWithSeven) {
  line.transmit_room = false;
  EXPECT_EQ(EndCode([&] { FossilSend(door, 'x'); }), 7);
  EXPECT_EQ(Calls("send"), 0);
  EXPECT_GE(clock.monotonic_ms, 60000);
  // The upper bound holds the overshoot to less than 100 ms, which the short sleeps between asks
  // allow.
  EXPECT_LT(clock.monotonic_ms, 60100);
}

TEST_F(FossilPortTest, CarrierLostWhileWaitingForRoomEndsWithOne) {
  line.transmit_room = false;
  line.carrier = false;
  EXPECT_EQ(EndCode([&] { FossilSend(door, 'x'); }), 1);
  EXPECT_EQ(Calls("send"), 0);
}

TEST_F(FossilPortTest, AStopRequestWhileWaitingForRoomEndsWithOne) {
  line.transmit_room = false;
  stop.requested = true;
  EXPECT_EQ(EndCode([&] { FossilSend(door, 'x'); }), 1);
}

TEST_F(FossilPortTest, TheLinesStateIsAnsweredAsTheLineHasIt) {
  EXPECT_FALSE(FossilDataReady(door.line));
  EXPECT_TRUE(FossilCarrier(door.line));
  EXPECT_TRUE(FossilReadyToSend(door));
  CallerTypes("q");
  line.carrier = false;
  EXPECT_TRUE(FossilDataReady(door.line));
  EXPECT_FALSE(FossilCarrier(door.line));
  // Asking whether data is ready leaves the q in the line; FossilReceive is what takes it, even
  // with the carrier gone.
  EXPECT_EQ(Calls("take"), 0);
  EXPECT_EQ(FossilReceive(door.line), 'q');
  EXPECT_EQ(Calls("take"), 1);
  EXPECT_FALSE(FossilDataReady(door.line));
}

// The call before a wait for the line (a held lock let go there) comes before the door
// sleeps for room, and in OUTBUFF mode before the driver's wait for room; never while
// the line has room.
TEST(FossilPortWait, TheCallBeforeAWaitComesBeforeTheDoorSleepsForRoom) {
  BusyDoor busy(2);
  std::vector<size_t> sleeps_at_call;
  busy.listener.call = [&] { sleeps_at_call.push_back(busy.f.clock.sleeps.size()); };
  FossilSend(busy.door, 'x');
  FossilSend(busy.door, 'y');
  EXPECT_EQ(busy.line.sent, "xy");
  ASSERT_FALSE(sleeps_at_call.empty());
  EXPECT_EQ(sleeps_at_call.front(), 0u);
  EXPECT_FALSE(busy.f.clock.sleeps.empty());
}

TEST_F(FossilPortTest, OutBufferedTheCallComesBeforeTheDriversWaitForRoom) {
  door.session.OutBuffered = true;
  std::vector<CallList> calls_at_call;
  ListenerCall listener([&] { calls_at_call.push_back(line.calls); });
  Door listening = ListeningDoor(*this, listener);
  FossilSend(listening, 'a');
  EXPECT_TRUE(calls_at_call.empty());
  line.transmit_room = false;
  FossilSend(listening, 'b');
  // The sends are a and the refused b; the driver's wait for room is not in the list yet, which
  // proves the order.
  EXPECT_EQ(calls_at_call, std::vector<CallList>{(CallList{"send", "send"})});
  EXPECT_EQ(line.sent, "ab");
}

TEST_F(FossilPortTest, ABlockCutShortHasTheCallComeBeforeTheNextAskForRoom) {
  std::vector<std::string> sent_at_call;
  ListenerCall listener([&] { sent_at_call.push_back(line.sent); });
  Door listening = ListeningDoor(*this, listener);
  EXPECT_EQ(FossilSendBlock(listening, "abc"), 3u);
  // The line takes one character of the next block, so FossilSendBlock returns 1 with d sent and e
  // left over. The short block itself does not call the listener; the FossilSend that follows
  // does, before e goes out.
  line.block_room = 1;
  EXPECT_EQ(FossilSendBlock(listening, "de"), 1u);
  EXPECT_TRUE(sent_at_call.empty());
  FossilSend(listening, 'e');
  EXPECT_EQ(sent_at_call, std::vector<std::string>{"abcd"});
  EXPECT_EQ(line.sent, "abcde");
}

TEST_F(FossilPortTest, FlowControlIsAskedOfTheLine) {
  FossilSetFlowControl(door.line);
  EXPECT_EQ(line.calls, CallList{"flow control"});
  EXPECT_TRUE(line.flow_control);
}

}  // namespace
