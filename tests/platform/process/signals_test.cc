#include "platform/process/signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "platform/process/clock.h"

namespace {

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

class StopSignal : public testing::TestWithParam<int> {};

TEST_P(StopSignal, RequestsAStopAndWakesTheWaits) {
  SignalStopRequest stop;
  ASSERT_GE(stop.WakeFd(), 0);
  EXPECT_FALSE(stop.Requested());
  EXPECT_FALSE(Readable(stop.WakeFd()));
  raise(SIGPIPE);  // would end the process if not ignored
  EXPECT_FALSE(stop.Requested());
  raise(GetParam());
  EXPECT_TRUE(stop.Requested());
  EXPECT_TRUE(Readable(stop.WakeFd()));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

TEST(StopSignalTest, ANewRequestStartsWithoutAStop) {
  {
    SignalStopRequest first;
    raise(SIGTERM);
    EXPECT_TRUE(first.Requested());
  }
  SignalStopRequest second;
  EXPECT_FALSE(second.Requested());
}

// A sleep of an hour on the real clock returns at once once a stop is requested: the
// test would hang otherwise, never pass by waiting.
TEST(StopSignalTest, ASleepEndsOnAStopRequest) {
  SignalStopRequest stop;
  RealClock clock(&stop);
  raise(SIGTERM);
  clock.SleepMs(3'600'000);
  EXPECT_TRUE(stop.Requested());
}

// The wake descriptor alone ends a sleep, however long.
TEST(StopSignalTest, ASleepEndsWhenTheWakeDescriptorIsReadable) {
  struct PipeStop : StopRequest {
    int fds[2] = {-1, -1};
    bool Requested() const override { return false; }
    int WakeFd() const override { return fds[0]; }
  } stop;
  ASSERT_EQ(pipe(stop.fds), 0);
  ASSERT_EQ(write(stop.fds[1], "x", 1), 1);
  RealClock clock(&stop);
  clock.SleepMs(3'600'000);
  close(stop.fds[0]);
  close(stop.fds[1]);
}

}  // namespace
