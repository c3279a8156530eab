#include "platform/line/poll_waiter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/line_ends.h"

namespace {

// A wait that should end at once is given an hour: its return is the proof, so no
// reading of the clock decides it. Elapsed time is measured only for a wait that must
// last, and a sleep never ends early.
constexpr int kHourMs = 3'600'000;

// Elapsed time is measured only to tell "returned at once" from "slept until max_ms";
// the bounds are far apart.
int64_t MsToWait(PollWaiter& waiter, int max_ms) {
  auto start = std::chrono::steady_clock::now();
  waiter.WaitForInput(max_ms);
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

TEST(PollWaiterTest, ReturnsAfterMaxMsWithoutInput) {
  SocketPair line;
  SocketPair keyboard;
  PollWaiter waiter(line.ours, keyboard.ours);
  // The cast in MsToWait drops fractions, so 19.9 ms counts as 19; a floor of 15 leaves room for
  // that.
  EXPECT_GE(MsToWait(waiter, 20), 15);
}

TEST(PollWaiterTest, WakesAtOnceOnLineInput) {
  SocketPair line;
  SocketPair keyboard;
  PollWaiter waiter(line.ours, keyboard.ours);
  ASSERT_EQ(write(line.theirs, "x", 1), 1);
  waiter.WaitForInput(kHourMs);
}

TEST(PollWaiterTest, WakesAtOnceOnKeyboardInput) {
  SocketPair line;
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  struct termios raw {};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  PollWaiter waiter(line.ours, slave);
  ASSERT_EQ(write(master, "k", 1), 1);
  waiter.WaitForInput(kHourMs);
  close(master);
  close(slave);
}

TEST(PollWaiterTest, WithNothingToWatchItSleeps) {
  PollWaiter waiter(-1, -1);
  EXPECT_GE(MsToWait(waiter, 20), 15);
}

TEST(PollWaiterTest, WakesAtOnceWhenTheLineHangsUp) {
  SocketPair socket;
  Pty pty;
  for (int fd : {socket.ours, pty.slave}) {
    PollWaiter waiter(fd, -1);
    if (fd == socket.ours) socket.HangUp();
    if (fd == pty.slave) pty.HangUp();
    waiter.WaitForInput(kHourMs);
  }
}

TEST(PollWaiterTest, ALineWhoseCarrierIsPolledIsLookedAtEverySecond) {
  SocketPair line;
  PollWaiter waiter(-1, -1);
  waiter.WatchLine(line.ours, true);
  waiter.WaitForInput(kHourMs);
}

TEST(PollWaiterTest, LineWatchedOnceItIsOpened) {
  SocketPair line;
  PollWaiter waiter(-1, -1);
  waiter.WatchLine(line.ours);
  ASSERT_EQ(write(line.theirs, "x", 1), 1);
  waiter.WaitForInput(kHourMs);
}

TEST(PollWaiterTest, AKeyboardAtItsEndIsNoLongerWatched) {
  SocketPair line;
  SocketPair keyboard;
  keyboard.HangUp();  // the keyboard's end: always readable, never a key
  PollWaiter waiter(line.ours, keyboard.ours);
  waiter.WaitForInput(5000);  // returns at once and learns the keyboard is gone
  // The keyboard is still readable at its end and the line is silent: a waiter still polling the
  // keyboard would return after about 0 ms, not 20.
  EXPECT_GE(MsToWait(waiter, 20), 15);
}

TEST(PollWaiterTest, AStopRequestEndsTheWait) {
  int wake[2];
  ASSERT_EQ(pipe(wake), 0);
  ASSERT_EQ(write(wake[1], "x", 1), 1);
  PollWaiter waiter(-1, -1, wake[0]);
  waiter.WaitForInput(kHourMs);
  close(wake[0]);
  close(wake[1]);
}

}  // namespace
