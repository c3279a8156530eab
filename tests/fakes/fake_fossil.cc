/*
 * Answers driver requests from scripted state, recording each call before a transmit can time out.
 */
#include "tests/fakes/fake_fossil.h"

#include <algorithm>

uint16_t FakeFossil::Request(uint8_t function, uint8_t argument, uint16_t port) {
  calls.push_back({function, argument, port});
  switch (function) {
    case 0x01: {
      int count = 0;
      // The current call is already in calls, so with timeout_on_send at 2 the second transmit
      // times out and its byte never reaches sent.
      for (const Call& c : calls) count += c.function == 0x01;
      if (timeout_on_send > 0 && count == timeout_on_send) return kFossilTimeout;
      sent.push_back(static_cast<char>(argument));
      return transmit_room ? 0x6000 : 0x4000;
    }
    case 0x02: {
      if (input.empty()) return 0;
      uint8_t c = input.front();
      input.pop_front();
      return c;
    }
    case 0x03:
      return (input.empty() ? 0 : kFossilDataReady) | (transmit_room ? kFossilTransmitRoom : 0) |
             (carrier ? kFossilCarrier : 0) | 0x0008;
    default:
      return 0;
  }
}

size_t FakeFossil::WriteBlock(std::string_view bytes, uint16_t port) {
  const size_t taken = transmit_room ? std::min(bytes.size(), block_room) : 0;
  // The recorded argument is one byte: 300 bytes taken are logged as 255, though sent and the
  // result keep all 300.
  calls.push_back({0x19, static_cast<uint8_t>(std::min<size_t>(taken, 255)), port});
  sent.append(bytes.substr(0, taken));
  return taken;
}
