// A connection to a TCP port on which the board listens (a tcp:HOST:PORT line).
#pragma once

#include <cstdint>
#include <string>

#include "platform/process/clock.h"
#include "platform/process/stop_request.h"

// Connects to port on host (a name or a numeric address, resolved by the system's
// resolver), trying each of its addresses in turn for at most max_ms in all; while one
// refuses, they are all tried again after a pause (clock.SleepMs) until max_ms have
// passed. Returns the connected socket, non-blocking and close-on-exec, or -1 with why
// not in problem ("Connection refused", the resolver's reason, ...). A stop request ends
// the trying.
[[nodiscard]] int ConnectTcp(const std::string& host, uint16_t port, int max_ms, Clock& clock,
                             const StopRequest& stop, std::string& problem);
