// The caller's line on this host: the line named by FOSSIL_COM<n+1> (see fossil_port.h),
// reached through a transmit buffer, as a serial driver buffers in front of the UART.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/line/fossil_port.h"
#include "platform/line/line.h"
#include "platform/line/line_device.h"
#include "platform/line/telnet.h"
#include "platform/process/clock.h"
#include "platform/process/environment.h"
#include "platform/process/stop_request.h"

struct HostLineOptions {
  size_t transmit_capacity = 4096;
  // How long a look or a wait for room with the buffer full waits for the device to
  // take some, so the door's wait for room sleeps instead of spinning.
  int room_wait_ms = 10;
  // How long closing waits for the device to take what is still buffered.
  int close_wait_ms = 5000;
  // The least time between two writes, and between two reads, of the line by the poll's
  // look (see Look).
  int64_t look_interval_ms = 1;
};

// What the last look at the line found out, and when: the poll's clock reading decides
// whether a look may be answered from it.
struct LineLook {
  bool due = false;                       // Flush() was called: the next look reads the line
  int64_t last_write_ms = INT64_MIN / 2;  // when bytes last went to the line
  int64_t last_read_ms = INT64_MIN / 2;   // when the line was last read
  bool dcd = true;                        // DCD at the last read (a serial port)
  bool hung_up = false;                   // the other side has gone
};

class HostLine : public Line {
 public:
  // clock bounds the waits for the device; a stop request ends them early.
  HostLine(const Environment& environment, Clock& clock, const StopRequest& stop,
           HostLineOptions options = {});
  ~HostLine() override;
  HostLine(const HostLine&) = delete;
  HostLine& operator=(const HostLine&) = delete;

  // Opens the line of port `port` (closing one opened before) and applies a flow control
  // request made before. Opening a telnet:K line sends the telnet layer's offer
  // (kTelnetOpening) before anything else. Returns "" when it is open, else the line to
  // show the operator, naming the device and the reason; the line then has no carrier.
  // Until a port is opened there is no carrier either.
  std::string OpenPort(uint16_t port);

  // A line that cannot be opened, and one whose other side has gone (DCD low on a serial
  // port, the pty's other side closed, the socket's peer closed, EIO, EPIPE), has no
  // carrier; what is sent to it from then on is dropped.
  size_t Send(std::string_view bytes) override;
  bool HasRoom() override;
  bool WaitForRoom(int max_ms) override;
  size_t Available() override { return received_.size() - received_taken_; }
  size_t Take(char* buffer, size_t size) override;
  bool Carrier() override { return line_.is_open() && !look_.hung_up && look_.dcd; }
  // Writes out what is buffered unless bytes went to the line less than
  // look_interval_ms ago, and reads the line (what has come, whether the other side is
  // still there) unless it was read less than that ago; with the buffer full, or after
  // a Flush(), both. What is held goes at the first look after the interval, when the
  // buffer fills, or at the Flush the door makes before it waits. A run that talks
  // without pause (a text per filed upload) so writes and reads the line once per
  // interval instead of once per text, a text after a pause goes at once, and a hang-up
  // is seen at most that much later.
  void Look(int64_t now_ms) override;
  void Flush() override;
  void SetFlowControl() override;

  // The descriptor the caller's bytes arrive on, for the idle wait; -1 when none is open.
  int LineReadFd() const { return line_.read_fd(); }
  // Whether the line's carrier must be polled (DCD on a serial port); other lines'
  // hang-ups wake a wait on LineReadFd.
  bool LinePollsCarrier() const { return line_.ReportsCarrierDetect(); }
  // Whether the open line is standard input and output (see FossilPortIsStdio).
  bool LineIsStdio() const { return stdio_; }

 private:
  // Appends bytes (encoded on a telnet:K line) while the buffer has room for a byte;
  // returns how many it took.
  size_t Put(std::string_view bytes);
  // Hands the device what it takes now, without waiting.
  void WriteOut();
  // Takes what has arrived, without waiting, and notes the carrier.
  void ReadIn();
  // Writes until the buffer has `room` free, the line is gone, or max_ms have passed.
  void WaitForRoom(size_t room, int max_ms);
  size_t Room() const {
    return transmit_.size() >= options_.transmit_capacity
               ? 0
               : options_.transmit_capacity - transmit_.size();
  }
  bool Full() const;
  void HangUp();

  const Environment& environment_;
  Clock& clock_;
  const StopRequest& stop_;
  HostLineOptions options_;
  LineDevice line_{clock_, stop_};
  bool stdio_ = false;
  bool telnet_ = false;
  bool flow_control_ = false;  // asked for before the line opened
  LineLook look_;
  std::string transmit_;       // encoded bytes not yet taken by the device
  std::string received_;       // the caller's bytes not yet taken
  size_t received_taken_ = 0;  // of received_
  TelnetDecoder telnet_decoder_;
};
