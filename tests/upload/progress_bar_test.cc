// tamberlo-file's progress line, and how often it is drawn by the injected clock.
#include "upload/progress_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/fake_clock.h"

namespace {

// 1 MB of 4 MB is a quarter, so 5 of the 20 cells are filled. 1 MB in 2000 ms is 512 KB/s, and the
// remaining 3 MB take 6 seconds at that rate. With 0 ms gone there is no rate, so it and the time
// left are dropped.
TEST(ProgressBar, LineShowsFilesBytesRateAndTimeLeft) {
  Progress progress{
      .files = 4, .bytes = 4 * 1024 * 1024, .files_done = 1, .bytes_done = 1024 * 1024};
  EXPECT_EQ(ProgressLine(progress, 2000),
            "[#####...............] 1/4 files, 1.0 MB of 4.0 MB, 512.0 KB/s, 0:00:06 left");
  EXPECT_EQ(ProgressLine(progress, 0), "[#####...............] 1/4 files, 1.0 MB of 4.0 MB");
}

// With no bytes to divide by, 1 file of 2 fills 10 cells; 22 characters are the 20 cells and their
// brackets.
TEST(ProgressBar, EmptyFilesCountByFiles) {
  Progress progress{.files = 2, .bytes = 0, .files_done = 1};
  EXPECT_EQ(ProgressLine(progress, 0).substr(0, 22), "[##########..........]");
}

TEST(ProgressBar, DrawnAtMostTenTimesASecond) {
  FakeClock clock;
  Progress progress{.files = 1000, .bytes = 1000};
  std::vector<std::string> drawn;
  auto write = [&](std::string_view text) { drawn.emplace_back(text); };
  for (int file = 0; file < 1000; ++file) {
    StepProgress(progress, 1, clock, write);
    clock.monotonic_ms += 1;  // a file a millisecond: a second in all
  }
  // Calls at 0 to 999 ms give ten lines, one per 100 ms. The end then adds two writes without
  // waiting for the next interval: the final line and a line feed.
  EXPECT_EQ(drawn.size(), 10u);
  EndProgress(progress, clock, write);
  ASSERT_EQ(drawn.size(), 12u);
  EXPECT_NE(drawn[10].find("1000/1000 files"), std::string::npos);
  EXPECT_EQ(drawn[11], "\n");
}

}  // namespace
