// A TCP socket on 127.0.0.1 at a port the system picks, for a line to connect to.
#pragma once

#include <cstdint>

// Listening unless told not to, when it refuses connections and no one else can take the
// port. A failure to bind is a test failure.
struct LoopbackPort {
  int fd = -1;
  uint16_t port = 0;
  explicit LoopbackPort(bool listening);
  ~LoopbackPort();
  LoopbackPort(const LoopbackPort&) = delete;
  LoopbackPort& operator=(const LoopbackPort&) = delete;
};
