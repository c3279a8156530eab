// The local keyboard: raw bytes typed at the node's console. Abstract so tests can type.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // True when a byte can be read within max_ms (0: do not wait; below 0: wait as long as
  // it takes). Always false when there is no keyboard.
  virtual bool ByteWaiting(int max_ms) = 0;
  virtual uint8_t ReadByte() = 0;
  // What the keyboard's terminal sends for a terminfo key capability ("kf1", "kcuu1",
  // ...); empty when unknown.
  virtual std::string KeySequence(std::string_view) const { return {}; }
};
