// A stop request that tests make by hand; nothing to watch.
#pragma once

#include "platform/process/stop_request.h"

struct FakeStopRequest : StopRequest {
  bool requested = false;
  bool Requested() const override { return requested; }
  int WakeFd() const override { return -1; }
};
