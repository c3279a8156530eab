// A local screen device that records what was written.
#pragma once

#include <string>
#include <string_view>

#include "platform/term/terminal.h"

// Joins all writes into one string, which a flush only counts and does not empty.
class FakeTerminal : public Terminal {
 public:
  bool is_terminal = false;
  std::string written;
  TerminalCodes codes;
  int flushes = 0;
  bool IsTerminal() const override { return is_terminal; }
  void Write(std::string_view bytes) override { written.append(bytes); }
  void Flush() override { ++flushes; }
  // Returned by reference, so later changes to codes show through it.
  const TerminalCodes& Codes() const override { return codes; }
};
