// The local keyboard: raw bytes typed at the node's console. Abstract so tests can type.
#pragma once

#include <cstdint>
#include <deque>

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // True when a byte can be read within max_ms (0: do not wait).
  virtual bool ByteWaiting(int max_ms) = 0;
  virtual uint8_t ReadByte() = 0;
};

class FakeKeyboard : public Keyboard {
 public:
  std::deque<uint8_t> typed;
  bool ByteWaiting(int) override { return !typed.empty(); }
  uint8_t ReadByte() override {
    uint8_t b = typed.front();
    typed.pop_front();
    return b;
  }
};
