/*
 * Copies the arguments into numbered slots and tells a run from the two information requests.
 */
#include "upload/command_line.h"

CommandLine ReadCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  // Slot 0 stays empty, so slots match argv; a ninth argument is dropped.
  for (int n = 1; n < argc && n <= 8; ++n) line.params[n] = argv[n];
  return line;
}

CommandLineRequest ReadRequest(int argc, const char* const* argv) {
  if (argc < 2) return CommandLineRequest::kRun;
  const std::string_view first = argv[1];
  if (first == "--version") return CommandLineRequest::kVersion;
  if (first == "--help") return CommandLineRequest::kHelp;
  return CommandLineRequest::kRun;
}
