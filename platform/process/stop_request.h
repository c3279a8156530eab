// A request from outside the run to end it: the board stopping the node, the line or the
// node's terminal hanging up. Whoever waits watches WakeFd as well, so that a sleep ends
// as soon as the request arrives.
#pragma once

class StopRequest {
 public:
  virtual ~StopRequest() = default;
  virtual bool Requested() const = 0;
  // A descriptor that becomes readable once a stop is requested and stays so; -1 when
  // there is none to watch.
  virtual int WakeFd() const = 0;
};
