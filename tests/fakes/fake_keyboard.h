// A local keyboard that tests type on.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <string_view>

#include "platform/term/keyboard.h"

// Hands back typed bytes in the order they were queued; ByteWaiting answers at once, whatever its
// argument.
class FakeKeyboard : public Keyboard {
 public:
  std::deque<uint8_t> typed;
  std::map<std::string, std::string, std::less<>> key_sequences;
  void Type(std::string_view bytes) {
    for (char c : bytes) typed.push_back(static_cast<uint8_t>(c));
  }
  bool ByteWaiting(int) override { return !typed.empty(); }
  uint8_t ReadByte() override {
    // The queue must not be empty here, as front() would be undefined; ByteWaiting tells
    // beforehand.
    uint8_t b = typed.front();
    typed.pop_front();
    return b;
  }
  std::string KeySequence(std::string_view capability) const override {
    // The std::less<> comparator lets find take the string_view without building a string.
    auto it = key_sequences.find(capability);
    return it == key_sequences.end() ? std::string() : it->second;
  }
};
