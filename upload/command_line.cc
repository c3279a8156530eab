#include "upload/command_line.h"

CommandLine ReadCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  for (int n = 1; n < argc && n <= 8; ++n) line.params[n] = argv[n];
  return line;
}
