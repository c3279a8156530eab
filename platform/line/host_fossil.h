// The FOSSIL driver of this host: the door's requests reach the line named by
// FOSSIL_COM<n+1> (see fossil_port.h) through a transmit buffer, as a FOSSIL driver
// buffers in front of the UART.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/line/fossil.h"
#include "platform/line/fossil_port.h"
#include "platform/line/line_device.h"
#include "platform/line/telnet.h"
#include "platform/process/clock.h"
#include "platform/process/environment.h"
#include "platform/process/stop_request.h"

struct HostFossilOptions {
  size_t transmit_capacity = 4096;
  // How long a transmit waits for a device that takes nothing before it reports a
  // time-out (AH bit 7). The door waits for room itself unless OUTBUFF is on; then the
  // driver's wait is the only bound.
  int transmit_wait_ms = 60000;
  // How long a status request with the buffer full waits for the device to take some,
  // so the door's wait for room sleeps instead of spinning.
  int room_wait_ms = 10;
  // How long closing waits for the device to take what is still buffered.
  int close_wait_ms = 5000;
  // The least time between two writes, and between two reads, of the line by the poll
  // (see FlushSoon).
  int64_t look_interval_ms = 1;
};

class HostFossil : public Fossil {
 public:
  // clock bounds the waits for the device; a stop request ends them early.
  HostFossil(const Environment& environment, Clock& clock, const StopRequest& stop,
             HostFossilOptions options = {});
  ~HostFossil() override;
  HostFossil(const HostFossil&) = delete;
  HostFossil& operator=(const HostFossil&) = delete;

  // A line that cannot be opened, and one whose other side has gone (DCD low on a serial
  // port, the pty's other side closed, the socket's peer closed, EIO, EPIPE), reports no
  // carrier (03h, AL bit 7); what is written to it from then on is dropped.
  uint16_t Request(uint8_t function, uint8_t argument, uint16_t port) override;
  // 19h: the bytes as 01h puts them into the transmit buffer one by one while it has room.
  size_t WriteBlock(std::string_view bytes, uint16_t port) override;
  // Writes out what is buffered; the next status request reads the line, however soon.
  void Flush() override;
  // The session poll's: writes out what is buffered unless bytes went to the line less
  // than look_interval_ms ago, and has the carrier test that follows read the line
  // unless it was read less than that ago; with the buffer full, both. What is held goes
  // at the first poll after the interval, when the buffer fills, or at the Flush the door
  // makes before it waits; a carrier test held is answered from the last read (a write
  // to a line that has hung up fails). A run that talks without pause (a text per filed
  // upload) so writes and reads the line once per interval instead of once per text, a
  // text after a pause goes at once, and a hang-up is seen at most that much later.
  void FlushSoon(int64_t now_ms) override;

  // Opens the line of FOSSIL port `port` (closing one opened before) and applies a flow
  // control request made before. Opening a telnet:K line sends the telnet layer's offer
  // (kTelnetOpening) before anything else. Returns "" when it is open, else the line to show the
  // operator, naming the device and the reason; the port then reports no carrier.
  // Requests for a port not opened so far open it on the way.
  std::string OpenPort(uint16_t port);

  // The descriptor the caller's bytes arrive on, for the idle wait; -1 when none is open.
  int LineReadFd() const { return line_.read_fd(); }
  // Whether the line's carrier must be polled (DCD on a serial port); other lines' hang-ups
  // wake a wait on LineReadFd.
  bool LinePollsCarrier() const { return line_.ReportsCarrierDetect(); }
  // Whether the open line is standard input and output (see FossilPortIsStdio).
  bool LineIsStdio() const { return stdio_; }

 private:
  // 01h: puts the byte into the transmit buffer. The buffer goes to the device in blocks,
  // with non-blocking writes: when it fills, at the poll (see FlushSoon), at Flush(), at
  // every status request that reads the line, and before every receive.
  uint16_t Transmit(uint8_t byte);
  // Appends bytes (encoded on a telnet:K line) while the buffer has room for a byte;
  // returns how many it took.
  size_t Put(std::string_view bytes);
  // 02h: the caller's next byte, after the telnet layer on a telnet:K line.
  uint16_t Receive();
  // 03h: data ready (AH bit 0; a telnet negotiation alone is no data), room in the
  // transmit buffer (AH bit 5) and carrier (AL bit 7). While the buffer has room it is
  // answered from the last read of the line (what had arrived, whether the other side
  // was still there) when it comes right after a transmit (the door's wait for room
  // before its next character), right after a FlushSoon that held (the poll's carrier
  // test), or within look_interval_ms of that read; otherwise, and always after a
  // Flush() or with the buffer full, it writes out and reads the line. So a loop of status requests
  // never waits on news older than the interval, and a text costs no system call of
  // its own.
  uint16_t Status();
  uint16_t StatusBits() const;
  // Hands the device what it takes now, without waiting.
  void WriteOut();
  // Takes what has arrived, without waiting.
  void ReadIn();
  // Writes out, reads in and notes the carrier: the line as it is now.
  void Look();
  // Writes until the buffer has `room` free, the line is gone, or max_ms have passed.
  void WaitForRoom(size_t room, int max_ms);
  size_t Room() const {
    return transmit_.size() >= options_.transmit_capacity
               ? 0
               : options_.transmit_capacity - transmit_.size();
  }
  void HangUp();
  bool Carrier() const { return line_.is_open() && !hung_up_ && dcd_; }

  const Environment& environment_;
  Clock& clock_;
  const StopRequest& stop_;
  HostFossilOptions options_;
  LineDevice line_{clock_, stop_};
  std::optional<uint16_t> port_;  // the port asked for last, open or not
  bool stdio_ = false;
  bool telnet_ = false;
  bool hung_up_ = false;
  bool dcd_ = true;
  bool after_transmit_ = false;
  bool held_ = false;      // FlushSoon held: the status that follows answers from the last look
  bool look_due_ = false;  // Flush() was called: the next status reads the line
  int64_t last_write_ms_ = INT64_MIN / 2;  // when bytes last went to the line
  int64_t last_look_ms_ = INT64_MIN / 2;   // when the line was last read
  std::optional<uint8_t> flow_control_;
  std::string transmit_;       // encoded bytes not yet taken by the device
  std::string received_;       // the caller's bytes not yet taken by 02h
  size_t received_taken_ = 0;  // of received_
  TelnetDecoder telnet_decoder_;
};
