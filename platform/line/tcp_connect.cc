#include "platform/line/tcp_connect.h"

#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace {

constexpr int kFirstRetryMs = 50;
constexpr int kLongestRetryMs = 1000;

// Connects fd to address by the deadline; 0, or the error.
int ConnectOne(int fd, const addrinfo& address, int64_t deadline, Clock& clock,
               const StopRequest& stop) {
  if (connect(fd, address.ai_addr, address.ai_addrlen) == 0) return 0;
  // After EINTR the connection goes on being made in the background, so it is waited for just as
  // after EINPROGRESS.
  if (errno != EINPROGRESS && errno != EINTR) return errno;
  for (;;) {
    // A wake by the stop descriptor alone leaves wait[0].revents at 0, so the loop comes back here
    // and ends with EINTR.
    if (stop.Requested()) return EINTR;
    int64_t left = deadline - clock.MonotonicMs();
    if (left <= 0) return ETIMEDOUT;
    struct pollfd wait[2] = {{fd, POLLOUT, 0}, {stop.WakeFd(), POLLIN, 0}};
    int ready = poll(wait, wait[1].fd >= 0 ? 2 : 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) return errno;
    if (ready > 0 && wait[0].revents != 0) break;
  }
  // The socket turns writable on failure too; SO_ERROR tells which it was, with 0 for connected.
  int error = 0;
  socklen_t size = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
  return error;
}

}  // namespace

int ConnectTcp(const std::string& host, uint16_t port, int max_ms, Clock& clock,
               const StopRequest& stop, std::string& problem) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* addresses = nullptr;
  const std::string service = std::to_string(port);
  int resolved = getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses);
  if (resolved != 0) {
    problem = resolved == EAI_SYSTEM ? strerror(errno) : gai_strerror(resolved);
    return -1;
  }
  const int64_t deadline = clock.MonotonicMs() + max_ms;
  int error = EHOSTUNREACH;
  int fd = -1;
  bool ever_refused = false;
  // A board may open its port a moment after it starts the door: a refused connection
  // is tried again, after a pause that grows to a second, until the wait is over.
  for (int pause_ms = kFirstRetryMs;; pause_ms = std::min(2 * pause_ms, kLongestRetryMs)) {
    bool refused = false;
    for (addrinfo* address = addresses; address; address = address->ai_next) {
      fd = socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                  address->ai_protocol);
      if (fd < 0) {
        error = errno;
        continue;
      }
      error = ConnectOne(fd, *address, deadline, clock, stop);
      if (error == 0) break;
      close(fd);
      fd = -1;
      refused = refused || error == ECONNREFUSED;
      if (error == ETIMEDOUT || error == EINTR) break;  // no time left for the others
    }
    ever_refused = ever_refused || refused;
    if (fd >= 0 || !refused || stop.Requested()) break;
    const int64_t left = deadline - clock.MonotonicMs();
    if (left <= 0) break;
    error = ECONNREFUSED;
    clock.SleepMs(static_cast<int>(std::min<int64_t>(left, pause_ms)));
    if (stop.Requested()) break;
  }
  freeaddrinfo(addresses);
  // The last try that the end of the wait cut short met a port that refused throughout.
  if (fd < 0 && ever_refused && error == ETIMEDOUT) error = ECONNREFUSED;
  if (fd < 0) {
    problem = strerror(error);
    return -1;
  }
  // The session's output goes in blocks already; a key's echo should not wait for an
  // acknowledgement of the block before it.
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}
