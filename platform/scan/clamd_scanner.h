// A clamd asked over its unix socket, in its own protocol: the upload opened here (a link
// not followed) and its descriptor passed (FILDES), so clamd needs no right to read the
// upload directory; where a descriptor cannot pass, or stream is set, the bytes are sent
// (INSTREAM). Every step waits at most the time-out, counted on the clock's monotonic
// time from the scan's start.
#pragma once

#include <cstdint>
#include <string>

#include "platform/scan/virus_scanner.h"

class Clock;

struct ClamdSettings {
  std::string socket;
  bool stream = false;
  int64_t timeout_ms = 60'000;
  // Once this descriptor is readable (a stop request's), the scan ends unscanned; -1: none.
  int wake_fd = -1;
};

class ClamdScanner : public VirusScanner {
 public:
  ClamdScanner(Clock& clock, ClamdSettings settings)
      : clock_(clock), settings_(std::move(settings)) {}
  ScanResult Scan(const std::string& host_path) override;
  // Something is at the socket's path (clamd's socket, maybe with no clamd behind it).
  static bool SocketPresent(const std::string& socket);

 private:
  Clock& clock_;
  ClamdSettings settings_;
};
