// The caller's line as the door uses it: send a text, the bytes that have come, take
// them, the carrier, room to send, flush, and the poll's look at the line. Abstract so
// the door can be tested against FakeLine; HostLine (host_line.h) reaches a tty, pty or
// socket through a transmit buffer, as a serial driver buffers in front of the UART.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class Line {
 public:
  virtual ~Line() = default;
  // Puts as many of bytes into the transmit buffer as it has room for, without waiting,
  // and returns how many it took. A line without carrier takes them all and drops them.
  virtual size_t Send(std::string_view bytes) = 0;
  // Whether the transmit buffer has room for a byte; a full one is written out first.
  virtual bool HasRoom() = 0;
  // Waits up to max_ms for room for a byte; false when there is none then (a time-out),
  // true also when the line has gone (what is sent is dropped) or a stop was requested.
  virtual bool WaitForRoom(int max_ms) = 0;
  // The caller's bytes that have come and are not taken yet, as of the last look.
  virtual size_t Available() = 0;
  // Takes up to size of them; never waits.
  virtual size_t Take(char* buffer, size_t size) = 0;
  // The other side is there, as of the last look.
  virtual bool Carrier() = 0;
  // The session poll's look, with the poll's one reading of the monotonic clock: hands
  // the device what is buffered and reads the line, unless the line did each a moment
  // ago (see HostLine).
  virtual void Look(int64_t now_ms) = 0;
  // Hands the device what is buffered now; the next look reads the line, however soon.
  // The key wait calls it before it sleeps, the filing run before it waits for another
  // node's lock.
  virtual void Flush() = 0;
  // CTS/RTS flow control on (XON/XOFF off both ways); asked at start-up, before the
  // line is open, and applied when it opens.
  virtual void SetFlowControl() = 0;
};
