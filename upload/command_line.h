// The eight positional parameters the board passes to the door.
#pragma once

#include <array>
#include <string>

struct CommandLine {
  std::array<std::string, 9> params;  // 1 to 8; missing ones are empty
  const std::string& operator[](int n) const { return params[n]; }
};

CommandLine ReadCommandLine(int argc, const char* const* argv);
