// A serial driver that records every request.
#pragma once

#include <cstddef>
#include <deque>
#include <limits>
#include <string>
#include <string_view>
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
  bool transmit_room = true;  // in the status's answer and the transmit's
  int timeout_on_send = 0;    // n > 0: the n-th transmit reports a time-out
  int flushes = 0;            // calls of Flush()
  // How many bytes a write block (19h, recorded with the count taken as its argument)
  // finds room for; none without transmit_room.
  size_t block_room = std::numeric_limits<size_t>::max();

  uint16_t Request(uint8_t function, uint8_t argument, uint16_t port) override;
  size_t WriteBlock(std::string_view bytes, uint16_t port) override;
  void Flush() override { ++flushes; }
};
