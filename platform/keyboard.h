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

class FakeKeyboard : public Keyboard {
 public:
  std::deque<uint8_t> typed;
  std::map<std::string, std::string, std::less<>> key_sequences;
  void Type(std::string_view bytes) {
    for (char c : bytes) typed.push_back(static_cast<uint8_t>(c));
  }
  bool ByteWaiting(int) override { return !typed.empty(); }
  uint8_t ReadByte() override {
    uint8_t b = typed.front();
    typed.pop_front();
    return b;
  }
  std::string KeySequence(std::string_view capability) const override {
    auto it = key_sequences.find(capability);
    return it == key_sequences.end() ? std::string() : it->second;
  }
};
