// Signals from outside the session. SIGTERM (the board or the system stopping the node),
// SIGHUP (the line or the terminal hung up), SIGINT and SIGQUIT (keys at a terminal that
// is not in raw mode), and SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU and SIGVTALRM, which mean
// nothing here, only note a stop request: the door's poll reads it and ends the run
// in order, so files are closed and the terminal restored. SIGPIPE is ignored, so a write
// to a dropped socket fails (no carrier) instead of killing the process.
#pragma once

#include "platform/process/stop_request.h"

// The process's stop request. Its handlers are the process's, so there is one at a time:
// main makes it first. Making one installs the handlers and starts without a request.
class SignalStopRequest : public StopRequest {
 public:
  SignalStopRequest();
  ~SignalStopRequest() override;  // the signals get their default actions back
  SignalStopRequest(const SignalStopRequest&) = delete;
  SignalStopRequest& operator=(const SignalStopRequest&) = delete;

  bool Requested() const override;
  int WakeFd() const override;

 private:
  int wake_read_ = -1;
};
