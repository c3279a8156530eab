// The filing run's line wait listener, given to the door where the door is built: the
// door tells it before it waits for the caller's line, and it passes that on to the
// filing batch under way (filing_batch.h), which lets the database's lock go then. With
// none under way it does nothing.
#pragma once

#include "door/line_wait_listener.h"

class FilingLineWait : public LineWaitListener {
 public:
  FilingLineWait() = default;
  FilingLineWait(const FilingLineWait&) = delete;
  FilingLineWait& operator=(const FilingLineWait&) = delete;

  void BeforeLineWait() override {
    if (batch_ != nullptr) batch_->BeforeLineWait();
  }

 private:
  friend class FilingBatch;  // the batch under way, while it lives
  LineWaitListener* batch_ = nullptr;
};
