// The local screen on a file descriptor: standard output, or standard error when the
// caller's line takes standard input and output. A terminal whose type terminfo knows
// and can address shows the screen model; anything else (file, pipe, unknown terminal)
// receives the bytes written to standard output as they are.
#pragma once

#include <string>

#include "platform/term/terminal.h"

class RealTerminal : public Terminal {
 public:
  // term: the terminal type, as in TERM.
  RealTerminal(int fd, const std::string& term);
  ~RealTerminal() override;
  RealTerminal(const RealTerminal&) = delete;
  RealTerminal& operator=(const RealTerminal&) = delete;

  bool IsTerminal() const override { return is_terminal_; }
  void Write(std::string_view bytes) override;
  void Flush() override;
  const TerminalCodes& Codes() const override { return codes_; }
  int fd() const { return fd_; }

 private:
  void WriteHeld();

  int fd_;
  bool is_terminal_ = false;
  bool broken_ = false;  // a write failed: the device is gone
  TerminalCodes codes_;
  std::string held_;
};
