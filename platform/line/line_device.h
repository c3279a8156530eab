// The host end of the caller's line: opens what a FossilPortName names and moves bytes
// without waiting, so the session's poll never blocks on the line.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/line/fossil_port.h"
#include "platform/process/clock.h"
#include "platform/process/stop_request.h"

class LineDevice {
 public:
  // clock and stop bound and end the wait for a connection.
  LineDevice(Clock& clock, const StopRequest& stop) : clock_(clock), stop_(stop) {}
  ~LineDevice() { Close(); }
  LineDevice(const LineDevice&) = delete;
  LineDevice& operator=(const LineDevice&) = delete;

  // Returns "" when the line is open, else why it cannot be (for the operator). A device
  // path and a tcp:HOST:PORT connection are opened by us and closed at the end; the
  // connection's peer closing it is the line hanging up. Descriptors named by fd:K, telnet:K or
  // stdio belong to the board and stay open; where O_NONBLOCK would have to be set on a
  // description the board shares (a tty or pipe), the same file is opened anew through
  // /proc/self/fd instead, so the board's descriptor and our local console (which may
  // share the terminal) keep blocking. Sockets take per-call flags and need neither. A
  // tty line is put in raw mode for the session and given back as we found it.
  std::string Open(const FossilPortName& name);
  // Restores the tty settings and descriptor flags we changed; closes what we opened.
  void Close();

  bool is_open() const { return read_.fd >= 0; }
  int read_fd() const { return read_.fd; }

  struct Transfer {
    size_t bytes = 0;
    bool gone = false;  // the other side hung up or closed: no carrier from now on
  };
  // What has arrived, at most size bytes; 0 bytes when nothing has.
  Transfer Read(char* buffer, size_t size);
  // As much as the device takes now; 0 bytes when it takes nothing.
  Transfer Write(const char* data, size_t size);
  // Sleeps until the device can take output or has hung up, wake_fd (when not -1) is
  // readable, or max_ms have passed.
  void WaitWritable(int max_ms, int wake_fd = -1);

  // DCD where the device reports it (a serial port); true on every other line, whose
  // carrier is the other side not having hung up (seen by Read and Write).
  bool CarrierDetect() const;
  // Whether CarrierDetect reads DCD: the only news of a hang-up there, which wakes no wait.
  bool ReportsCarrierDetect() const { return is_open() && reports_dcd_; }

  // Flow control bits: 0 XON/XOFF on transmit, 1 CTS/RTS, 3 XON/XOFF on
  // receive. Applies to a tty line; other lines have no flow control of their own.
  void SetFlowControl(uint8_t bits);

 private:
  struct End {
    int fd = -1;
    bool owned = false;      // opened by us: close at the end
    bool socket = false;     // use recv/send with per-call flags
    int restore_flags = -1;  // the board's descriptor flags before we set O_NONBLOCK
  };
  std::string OpenDevice(const std::string& path);
  static std::string UseDescriptor(int fd, int access, End& end);
  void MakeRaw();
  static void Release(End& end);

  Clock& clock_;
  const StopRequest& stop_;
  End read_;
  End write_;
  bool same_end_ = false;  // read_ and write_ are one descriptor
  bool is_tty_ = false;
  bool reports_dcd_ = false;
  struct termios saved_ {};
};
