#include "platform/process/clock.h"

#include <errno.h>
#include <poll.h>
#include <time.h>

DosDate RealClock::Date() {
  time_t now = ::time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
}

DosTime RealClock::Time() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec != converted_second_) {
    struct tm local {};
    localtime_r(&now.tv_sec, &local);
    converted_second_ = now.tv_sec;
    converted_ = {local.tm_hour, local.tm_min, local.tm_sec, 0};
  }
  DosTime time = converted_;
  time.milliseconds = static_cast<int>(now.tv_nsec / 1000000);
  return time;
}

// The clock is read only when another signal cuts the sleep short (the rest then lasts at
// most the whole length again), so a sleep costs no reading of the time.
void RealClock::SleepMs(int milliseconds) {
  if (milliseconds <= 0 || (stop_ && stop_->Requested())) return;
  const int wake_fd = stop_ ? stop_->WakeFd() : -1;
  if (wake_fd < 0) {
    struct timespec left {
      milliseconds / 1000, (milliseconds % 1000) * 1000000L
    };
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
      if (stop_ && stop_->Requested()) return;
    }
    return;
  }
  struct pollfd wake {
    wake_fd, POLLIN, 0
  };
  // Readable: a stop was requested.
  if (poll(&wake, 1, milliseconds) >= 0 || errno != EINTR) return;
  const int64_t end = MonotonicMs() + milliseconds;
  for (;;) {
    if (stop_->Requested()) return;
    const int64_t left = end - MonotonicMs();
    if (left <= 0 || poll(&wake, 1, static_cast<int>(left)) >= 0 || errno != EINTR) return;
  }
}

int64_t RealClock::MonotonicMs() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
