// The local keyboard: a terminal on a file descriptor (standard input), read byte by
// byte in raw mode. When the descriptor is not a terminal there is no keyboard: no key
// is ever waiting. The line mode is put back by the destructor or RestoreTerminal.
#pragma once

#include <map>
#include <string>

#include "platform/term/keyboard.h"

class RealKeyboard : public Keyboard {
 public:
  // term: the terminal type, as in TERM, for the key sequences. fd below 0: none.
  RealKeyboard(int fd, const std::string& term);
  ~RealKeyboard() override;
  RealKeyboard(const RealKeyboard&) = delete;
  RealKeyboard& operator=(const RealKeyboard&) = delete;

  bool ByteWaiting(int max_ms) override;
  uint8_t ReadByte() override;
  std::string KeySequence(std::string_view capability) const override;
  // The descriptor to wait on for keys; -1 when there is no keyboard.
  int fd() const { return present_ ? fd_ : -1; }

 private:
  int fd_;
  bool present_ = false;
  std::map<std::string, std::string, std::less<>> keys_;
};
