#include <cstdio>

#include "upload/command_line.h"

int main(int argc, char** argv) {
  CommandLine line = ReadCommandLine(argc, argv);
  (void)line;
  std::fputs("Tamberlo v0.83\r\n", stdout);
  return 0;
}
