/*
 * Gives a line a read end and a write end, which are one descriptor except on standard input and
 * output, and moves bytes through them without waiting. Open first closes the line before it, then
 * fills the ends, and on a tty saves the settings before it makes it raw. Close undoes this while
 * the descriptors are still open. Read and Write tell "nothing now" (0 bytes) from "gone", and
 * WaitWritable is the one place that sleeps once the line is open.
 */
#include "platform/line/line_device.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/line/tcp_connect.h"

namespace {

// How long a tcp:HOST:PORT line waits for the port to answer.
constexpr int kConnectWaitMs = 30000;

std::string Reason(int error) { return strerror(error); }

bool Transient(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

}  // namespace

std::string LineDevice::Open(const FossilPortName& name) {
  Close();
  std::string problem;
  switch (name.kind) {
    case FossilPortName::Kind::kInvalid:
      return name.problem;
    case FossilPortName::Kind::kDevice:
      problem = OpenDevice(name.device);
      break;
    case FossilPortName::Kind::kDescriptor:
    case FossilPortName::Kind::kTelnet: {
      // Shows whether the descriptor is open at all and which access it has: a new open in
      // UseDescriptor may ask for no more than that.
      int flags = fcntl(name.fd, F_GETFL);
      if (flags < 0) return "descriptor " + std::to_string(name.fd) + " is not open";
      problem = UseDescriptor(name.fd, flags & O_ACCMODE, read_);
      // The copy carries the ownership and the saved flags too, so same_end_ must be set with it,
      // or Close would release one descriptor twice.
      write_ = read_;
      same_end_ = true;
      break;
    }
    case FossilPortName::Kind::kTcp: {
      int fd = ConnectTcp(name.host, name.tcp_port, kConnectWaitMs, clock_, stop_, problem);
      if (fd < 0) return problem;
      read_ = {fd, true, true, -1};
      write_ = read_;
      same_end_ = true;
      break;
    }
    case FossilPortName::Kind::kStdio:
      if (fcntl(0, F_GETFL) < 0) return "standard input is not open";
      if (fcntl(1, F_GETFL) < 0) return "standard output is not open";
      problem = UseDescriptor(0, O_RDONLY, read_);
      // If this fails after the read end succeeded, the Close below still releases the read end.
      if (problem.empty()) problem = UseDescriptor(1, O_WRONLY, write_);
      break;
  }
  if (!problem.empty()) {
    Close();
    return problem;
  }
  // Fails on sockets, pipes and files, which leaves is_tty_ false; saved_ is valid only while
  // is_tty_ is true.
  is_tty_ = tcgetattr(read_.fd, &saved_) == 0;
  if (is_tty_) {
    MakeRaw();
    int bits = 0;
    reports_dcd_ = ioctl(read_.fd, TIOCMGET, &bits) == 0;
  }
  return "";
}

std::string LineDevice::OpenDevice(const std::string& path) {
  // O_NONBLOCK also keeps the open itself from waiting for carrier on a serial port, and O_NOCTTY
  // keeps the device from becoming our controlling terminal.
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Reason(errno);
  if (!isatty(fd)) {
    close(fd);
    return "not a terminal device";
  }
  read_ = {fd, true, false, -1};
  write_ = read_;
  same_end_ = true;
  return "";
}

std::string LineDevice::UseDescriptor(int fd, int access, End& end) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return Reason(errno);
  end = {fd, false, S_ISSOCK(info.st_mode), -1};
  if (end.socket || S_ISREG(info.st_mode)) return "";  // neither ever blocks us
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  // Opening through /proc makes a new file description with its own O_NONBLOCK; a dup would share
  // the flag with the board.
  int own = open(path.c_str(), access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (own >= 0) {
    end = {own, true, false, -1};
    return "";
  }
  // No way to a private description: make the board's non-blocking until we end.
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return Reason(errno);
  end.restore_flags = flags;
  return "";
}

void LineDevice::MakeRaw() {
  struct termios raw = saved_;
  cfmakeraw(&raw);
  raw.c_cflag |= CREAD;
  // With VMIN 0 a read of an idle tty would return 0, which Read takes for a hang-up; with 1 it
  // fails with EAGAIN instead.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(read_.fd, TCSANOW, &raw);
}

void LineDevice::SetFlowControl(uint8_t bits) {
  if (!is_open() || !is_tty_) return;
  struct termios settings {};
  if (tcgetattr(read_.fd, &settings) != 0) return;
  // A clear bit switches its kind of flow control off: 0x0A gives CTS/RTS and XOFF on receive, and
  // turns XON/XOFF on transmit off. Starting from the current settings keeps raw mode.
  settings.c_cflag = (bits & 0x02) ? settings.c_cflag | CRTSCTS : settings.c_cflag & ~CRTSCTS;
  settings.c_iflag = (bits & 0x01) ? settings.c_iflag | IXON : settings.c_iflag & ~IXON;
  settings.c_iflag = (bits & 0x08) ? settings.c_iflag | IXOFF : settings.c_iflag & ~IXOFF;
  tcsetattr(read_.fd, TCSANOW, &settings);
}

void LineDevice::Close() {
  if (is_tty_ && read_.fd >= 0) tcsetattr(read_.fd, TCSANOW, &saved_);
  is_tty_ = false;
  reports_dcd_ = false;
  // The write end goes first: if both ends share one description whose flags we changed, the write
  // end saved them with O_NONBLOCK already set, and the read end, restored last, holds the
  // original ones.
  if (!same_end_) Release(write_);
  Release(read_);
  write_ = End{};
  same_end_ = false;
}

void LineDevice::Release(End& end) {
  if (end.restore_flags >= 0) fcntl(end.fd, F_SETFL, end.restore_flags);
  if (end.owned) close(end.fd);
  end = End{};
}

LineDevice::Transfer LineDevice::Read(char* buffer, size_t size) {
  // A size of 0 must stop here, since a read of 0 bytes returns 0 and would look like the end of
  // the file.
  if (read_.fd < 0 || size == 0) return {};
  ssize_t n =
      read_.socket ? recv(read_.fd, buffer, size, MSG_DONTWAIT) : read(read_.fd, buffer, size);
  if (n > 0) return {static_cast<size_t>(n), false};
  if (n < 0 && Transient(errno)) return {};
  return {0, true};  // end of file, EIO from a hung-up tty, a reset connection
}

LineDevice::Transfer LineDevice::Write(const char* data, size_t size) {
  if (write_.fd < 0 || size == 0) return {};
  // MSG_NOSIGNAL turns a write to a closed peer into EPIPE, reported as gone, where SIGPIPE would
  // by default end the process.
  ssize_t n = write_.socket ? send(write_.fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL)
                            : write(write_.fd, data, size);
  if (n >= 0) return {static_cast<size_t>(n), false};
  if (Transient(errno)) return {};
  return {0, true};
}

void LineDevice::WaitWritable(int max_ms, int wake_fd) {
  if (write_.fd < 0) return;
  // A hang-up is reported without being asked for. A negative max_ms would make poll wait for
  // ever, so it becomes 0.
  struct pollfd wait[2] = {{write_.fd, POLLOUT, 0}, {wake_fd, POLLIN, 0}};
  poll(wait, wake_fd >= 0 ? 2 : 1, max_ms < 0 ? 0 : max_ms);
}

bool LineDevice::CarrierDetect() const {
  if (!reports_dcd_) return true;
  int bits = 0;
  if (ioctl(read_.fd, TIOCMGET, &bits) != 0) return false;
  return (bits & TIOCM_CAR) != 0;
}
