// The serial driver service: FOSSIL requests as the door makes them through interrupt
// 14h (AH = function, AL = argument, DX = port in; AX out). Abstract so the door can be
// tested against FakeFossil; HostFossil (host_fossil.h) reaches a tty, pty or socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

class Fossil {
 public:
  virtual ~Fossil() = default;
  // Returns AX as the driver leaves it.
  virtual uint16_t Request(uint8_t function, uint8_t argument, uint16_t port) = 0;
  // Function 19h, write block: puts as many of bytes into the transmit buffer as it has
  // room for, without waiting, and returns how many it took. A line without carrier
  // takes them all, as 01h does, and drops them.
  virtual size_t WriteBlock(std::string_view bytes, uint16_t port) = 0;
  // Hands what the driver holds for the line to the device now; the status request that
  // follows reads the line. The key wait calls it before it sleeps, the filing run before
  // it waits for another node's lock. A driver that sends each byte at once has nothing
  // to do.
  virtual void Flush() {}
  // The session poll's call before its carrier test, with the poll's reading of the
  // monotonic clock: as Flush, except that a driver may leave both for a poll a moment
  // later when it did them a moment ago (see HostFossil).
  virtual void FlushSoon(int64_t /*now_ms*/) { Flush(); }
};

// Status bits of function 03h, as returned in AX.
constexpr uint16_t kFossilDataReady = 0x0100;     // AH bit 0
constexpr uint16_t kFossilTransmitRoom = 0x2000;  // AH bit 5
constexpr uint16_t kFossilCarrier = 0x0080;       // AL bit 7
constexpr uint16_t kFossilTimeout = 0x8000;       // AH bit 7 after a transmit
