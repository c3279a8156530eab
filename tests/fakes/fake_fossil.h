// A serial driver that records every request.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/line/fossil.h"

// Records every request and answers from scripted state.
class FakeFossil : public Fossil {
 public:
  struct Call {
    uint8_t function;
    uint8_t argument;
    uint16_t port;
  };
  std::vector<Call> calls;
  std::string sent;           // bytes handed to function 01h
  std::deque<uint8_t> input;  // bytes the caller has typed, taken by function 02h
  bool carrier = true;
  bool transmit_room = true;
  int timeout_on_send = 0;  // n > 0: the n-th transmit reports a time-out
  int flushes = 0;          // calls of Flush()

  uint16_t Request(uint8_t function, uint8_t argument, uint16_t port) override;
  void Flush() override { ++flushes; }
};
