/*
 * Checks how the door talks to a FOSSIL driver, using a fake that records each request and a fake
 * clock that records sleeps. Most tests set the fake's state, send a character and compare the
 * recorded requests, the text sent or the code the run ended with. The functions that matter are
 * 01h transmit, 02h receive, 03h status and 0Fh flow control. BusyLine and BusyDoor cover a line
 * that gains room after some polling, which a fixed flag cannot show.
 */
#include "door/fossil_port.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/fake_fossil.h"
#include "tests/support/door_fixture.h"

namespace {

// A line whose transmitter has no room for the first few status requests.
struct BusyLine : FakeFossil {
  int statuses_without_room = 0;
  uint16_t Request(uint8_t function, uint8_t argument, uint16_t port) override {
    // Only status requests use up the count: with 2, the first two report no room and the third
    // finds it. The flag is set before the request is passed on, so the answer reflects it.
    if (function == 0x03 && statuses_without_room > 0) {
      --statuses_without_room;
      transmit_room = false;
    } else {
      transmit_room = true;
    }
    return FakeFossil::Request(function, argument, port);
  }
};

// A remote door on a BusyLine whose first status requests find no room.
struct BusyDoor {
  explicit BusyDoor(int statuses_without_room) {
    line.statuses_without_room = statuses_without_room;
    door.session.LocalMode = false;
  }
  // The order of these members matters: door is built from f and line, so both must be declared
  // before it.
  DoorFixture f;
  BusyLine line;
  Door door{f.door.session, f.clock, line, f.console, f.waiter, f.environment, f.dos, f.stop};
};

// Inheriting the fixture lets the tests use door, fossil, clock and stop directly, already
// switched to a remote session.
struct FossilPortTest : ::testing::Test, DoorFixture {
  void SetUp() override { GoRemote(); }
};

TEST_F(FossilPortTest, EachCharacterWaitsForRoomThenTransmits) {
  FossilSend(door, 'a');
  FossilSend(door, 'b');
  ASSERT_EQ(fossil.calls.size(), 4u);
  EXPECT_EQ(fossil.calls[0].function, 0x03);
  EXPECT_EQ(fossil.calls[1].function, 0x01);
  EXPECT_EQ(fossil.calls[1].argument, 'a');
  EXPECT_EQ(fossil.calls[2].function, 0x03);
  EXPECT_EQ(fossil.calls[3].argument, 'b');
  EXPECT_EQ(fossil.sent, "ab");
}

TEST_F(FossilPortTest, OutBufferedTransmitsWithoutAskingForRoom) {
  door.session.OutBuffered = true;
  // The line reports no room, yet the character must go out with a single transmit and no status
  // request first.
  fossil.transmit_room = false;
  FossilSend(door, 'a');
  ASSERT_EQ(fossil.calls.size(), 1u);
  EXPECT_EQ(fossil.calls[0].function, 0x01);
  EXPECT_EQ(fossil.sent, "a");
}

TEST_F(FossilPortTest, TimeOutOnTheThirdOfFiveCharactersEndsWithSevenAfterThreeTransmits) {
  door.session.OutBuffered = true;
  // The third transmit is requested but fails, so three requests are counted while only two
  // characters arrive; d and e are never tried.
  fossil.timeout_on_send = 3;
  EXPECT_EQ(EndCode([&] {
              for (char c : std::string("abcde")) FossilSend(door, static_cast<uint8_t>(c));
            }),
            7);
  EXPECT_EQ(Requests(0x01), 3);
  EXPECT_EQ(fossil.sent, "ab");
}

TEST(FossilPortWait, SleepsBrieflyUntilTheTransmitterHasRoom) {
  BusyDoor busy(3);
  FossilSend(busy.door, 'x');
  EXPECT_EQ(busy.line.sent, "x");
  ASSERT_FALSE(busy.f.clock.sleeps.empty());
  // The limit keeps each nap short, so that room on the line is noticed soon.
  for (int ms : busy.f.clock.sleeps) EXPECT_LE(ms, 10);
}

TEST_F(FossilPortTest, NoRoomForSixtySecondsEndsWithSeven) {
  fossil.transmit_room = false;
  EXPECT_EQ(EndCode([&] { FossilSend(door, 'x'); }), 7);
  EXPECT_EQ(Requests(0x01), 0);
  // The upper bound leaves 100 ms for the last polling step and shows that the wait ends soon
  // after the minute.
  EXPECT_GE(clock.monotonic_ms, 60000);
  EXPECT_LT(clock.monotonic_ms, 60100);
}

TEST_F(FossilPortTest, CarrierLostWhileWaitingForRoomEndsWithOne) {
  fossil.transmit_room = false;
  fossil.carrier = false;
  // Code 1 rather than 7 shows that the loss of carrier ends the wait without the sixty seconds
  // running out.
  EXPECT_EQ(EndCode([&] { FossilSend(door, 'x'); }), 1);
  EXPECT_EQ(Requests(0x01), 0);
}

TEST_F(FossilPortTest, AStopRequestWhileWaitingForRoomEndsWithOne) {
  fossil.transmit_room = false;
  stop.requested = true;
  EXPECT_EQ(EndCode([&] { FossilSend(door, 'x'); }), 1);
}

TEST_F(FossilPortTest, StatusBitsAreReadFromTheirOwnRequests) {
  EXPECT_FALSE(FossilDataReady(door));
  EXPECT_TRUE(FossilCarrier(door));
  EXPECT_TRUE(FossilReadyToSend(door));
  // Three questions cost three status requests, so no answer is reused from an earlier one.
  EXPECT_EQ(Requests(0x03), 3);
  CallerTypes("q");
  fossil.carrier = false;
  EXPECT_TRUE(FossilDataReady(door));
  EXPECT_FALSE(FossilCarrier(door));
  EXPECT_EQ(FossilReceive(door), 'q');
  EXPECT_EQ(Requests(0x02), 1);
}

// The call before a wait for the line (a held lock let go there) comes before the door
// sleeps for room, and in OUTBUFF mode before the transmit after one that left no room,
// so the driver's own wait for it comes after the call; never while the line has room.
TEST(FossilPortWait, TheCallBeforeAWaitComesBeforeTheDoorSleepsForRoom) {
  BusyDoor busy(2);
  std::vector<size_t> sleeps_at_call;
  // Notes how many sleeps had happened at each call; a first entry of 0 proves the call came
  // before any sleep.
  busy.door.before_line_wait = [&] { sleeps_at_call.push_back(busy.f.clock.sleeps.size()); };
  FossilSend(busy.door, 'x');
  FossilSend(busy.door, 'y');
  EXPECT_EQ(busy.line.sent, "xy");
  ASSERT_FALSE(sleeps_at_call.empty());
  EXPECT_EQ(sleeps_at_call.front(), 0u);
  EXPECT_FALSE(busy.f.clock.sleeps.empty());
}

TEST_F(FossilPortTest, OutBufferedTheCallComesBeforeATransmitAfterOneThatLeftNoRoom) {
  door.session.OutBuffered = true;
  std::vector<std::string> sent_at_call;
  door.before_line_wait = [&] { sent_at_call.push_back(fossil.sent); };
  FossilSend(door, 'a');
  fossil.transmit_room = false;
  FossilSend(door, 'b');
  // Sending b fills the line, but nothing has to wait yet, so the call is held back until c is
  // sent.
  EXPECT_TRUE(sent_at_call.empty());
  FossilSend(door, 'c');
  EXPECT_EQ(sent_at_call, std::vector<std::string>{"ab"});
  EXPECT_EQ(Requests(0x03), 0);  // no status request added for it
  EXPECT_EQ(fossil.sent, "abc");
}

TEST_F(FossilPortTest, ABlockCutShortHasTheCallComeBeforeTheNextRequest) {
  std::vector<std::string> sent_at_call;
  door.before_line_wait = [&] { sent_at_call.push_back(fossil.sent); };
  EXPECT_EQ(FossilSendBlock(door, "abc"), 3u);
  // The driver takes only d of the two characters, and the short count tells the caller to send e
  // again.
  fossil.block_room = 1;
  EXPECT_EQ(FossilSendBlock(door, "de"), 1u);
  EXPECT_TRUE(sent_at_call.empty());
  FossilSend(door, 'e');
  // The call sees abcd, so it ran after the shortened block and before e went out.
  EXPECT_EQ(sent_at_call, std::vector<std::string>{"abcd"});
  EXPECT_EQ(fossil.sent, "abcde");
}

TEST_F(FossilPortTest, EveryRequestAddressesTheSessionsPort) {
  door.session.ComPort = 1;
  FossilSend(door, 'a');
  FossilCarrier(door);
  FossilSetFlowControl(door);
  for (const FakeFossil::Call& call : fossil.calls) EXPECT_EQ(call.port, 1);
}

TEST_F(FossilPortTest, FlowControlAsksForCtsRtsOnly) {
  FossilSetFlowControl(door);
  ASSERT_EQ(fossil.calls.size(), 1u);
  EXPECT_EQ(fossil.calls[0].function, 0x0F);
  // The value 02h sets the CTS/RTS bit alone, leaving XON/XOFF off.
  EXPECT_EQ(fossil.calls[0].argument, 0x02);
}

}  // namespace
