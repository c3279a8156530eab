// Told before the door may wait for the caller's line to take what it sends: a run that
// holds a lock other nodes wait for lets it go then, so a slow caller keeps no other node
// waiting.
#pragma once

class LineWaitListener {
 public:
  virtual ~LineWaitListener() = default;
  virtual void BeforeLineWait() = 0;
};
