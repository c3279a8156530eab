/*
 * Drives ConnectTcp against loopback ports whose state the test controls: one that keeps refusing,
 * one that starts listening midway, and one tried with a stop already requested. Waiting goes
 * through SleepingClock, so the recorded sleeps and the advanced time show how the retries were
 * paced.
 */
#include "platform/line/tcp_connect.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_stop_request.h"
#include "tests/support/loopback_port.h"

namespace {

// A clock whose sleeps pass at once; the first one may make something happen (the
// board's port opening while the door waits).
struct SleepingClock : FakeClock {
  std::function<void()> at_first_sleep;
  void SleepMs(int milliseconds) override {
    FakeClock::SleepMs(milliseconds);
    // The base call comes first because it records the sleep: the size is 1 only during the first
    // one.
    if (sleeps.size() == 1 && at_first_sleep) at_first_sleep();
  }
};

TEST(TcpConnectTest, ARefusedPortIsTriedAgainUntilTheWaitIsOver) {
  LoopbackPort refusing(/*listening=*/false);
  SleepingClock clock;
  FakeStopRequest no_stop;
  std::string problem;
  EXPECT_EQ(ConnectTcp("127.0.0.1", refusing.port, 30000, clock, no_stop, problem), -1);
  EXPECT_EQ(problem, "Connection refused");
  EXPECT_GT(clock.sleeps.size(), 10u);
  for (int ms : clock.sleeps) EXPECT_LE(ms, 1000);
  EXPECT_GE(clock.monotonic_ms, 30000);
  // The last sleep may overrun the wait by one step at most: 30000 + 1000 = 31000.
  EXPECT_LE(clock.monotonic_ms, 31000);
}

TEST(TcpConnectTest, APortThatOpensWhileTheDoorWaitsIsConnected) {
  LoopbackPort board(/*listening=*/false);
  SleepingClock clock;
  // Listening on the already bound descriptor opens the same port number that refused the first
  // try.
  clock.at_first_sleep = [&] { ASSERT_EQ(listen(board.fd, 1), 0); };
  FakeStopRequest no_stop;
  std::string problem;
  const int fd = ConnectTcp("127.0.0.1", board.port, 30000, clock, no_stop, problem);
  EXPECT_GE(fd, 0) << problem;
  EXPECT_EQ(clock.sleeps.size(), 1u);
  if (fd >= 0) close(fd);
}

TEST(TcpConnectTest, AStopRequestEndsTheTrying) {
  LoopbackPort refusing(/*listening=*/false);
  SleepingClock clock;
  FakeStopRequest stop;
  stop.requested = true;
  std::string problem;
  EXPECT_EQ(ConnectTcp("127.0.0.1", refusing.port, 30000, clock, stop, problem), -1);
  EXPECT_TRUE(clock.sleeps.empty());
}

}  // namespace
