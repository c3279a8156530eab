#include "platform/term/real_keyboard.h"

#include <errno.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/term/terminal_restore.h"
#include "platform/term/terminfo.h"

RealKeyboard::RealKeyboard(int fd, const std::string& term) : fd_(fd) {
  if (fd < 0 || isatty(fd) != 1 || !RememberLineMode(fd)) return;
  termios raw{};
  tcgetattr(fd, &raw);
  // Every key as typed, at once: no line editing, no echo, Ctrl-C and Ctrl-S as bytes.
  // Output processing stays, as standard output may be the same terminal.
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    RestoreLineMode(fd);
    return;
  }
  present_ = true;
  keys_ = ReadTerminfo(term).keys;
}

RealKeyboard::~RealKeyboard() {
  if (present_) RestoreLineMode(fd_);
}

bool RealKeyboard::ByteWaiting(int max_ms) {
  if (!present_) return false;
  pollfd p{fd_, POLLIN, 0};
  int n = poll(&p, 1, max_ms < 0 ? -1 : max_ms);
  if (n <= 0) return false;  // nothing, or a signal to be noticed by the caller
  if ((p.revents & POLLIN) == 0) {
    present_ = false;  // hung up: no more keys
    return false;
  }
  return true;
}

uint8_t RealKeyboard::ReadByte() {
  if (!present_) return 0;
  for (;;) {
    uint8_t byte = 0;
    ssize_t n = read(fd_, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    present_ = false;  // end of input or a hung-up terminal
    return 0;
  }
}

std::string RealKeyboard::KeySequence(std::string_view capability) const {
  auto it = keys_.find(capability);
  return it == keys_.end() ? std::string() : it->second;
}
