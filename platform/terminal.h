// The local screen device: the terminal (or file, or pipe) behind standard output.
// Abstract so tests can record what the program shows. The console model decides what
// to write; only an implementation of this writes the bytes.
#pragma once

#include <string>
#include <string_view>

class Terminal {
 public:
  virtual ~Terminal() = default;
  // True when the device is a terminal that shows the screen model; false when it only
  // receives the bytes written to standard output (a file or a pipe).
  virtual bool IsTerminal() const = 0;
  virtual void Write(std::string_view bytes) = 0;
};

class FakeTerminal : public Terminal {
 public:
  bool is_terminal = false;
  std::string written;
  bool IsTerminal() const override { return is_terminal; }
  void Write(std::string_view bytes) override { written.append(bytes); }
};
