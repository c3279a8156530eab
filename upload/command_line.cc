/*
 * Sorts the arguments into option fields and numbered parameters in one pass. The kind of request
 * is judged separately, from the first argument alone, so a --help further along does not ask for
 * the usage.
 */
#include "upload/command_line.h"

namespace {

// The option's field of the command line, or nothing for a name that is no option.
std::string* OptionField(CommandLine& line, std::string_view name) {
  if (name == "result") return &line.result_file;
  if (name == "drop-file") return &line.drop_file;
  if (name == "dsz-log") return &line.dsz_log;
  return nullptr;
}

}  // namespace

CommandLine ReadCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  int next = 1;
  for (int n = 1; n < argc; ++n) {
    const std::string_view arg = argv[n];
    if (arg.starts_with("--")) {
      const std::string_view body = arg.substr(2);
      const size_t equals = body.find('=');
      if (std::string* field = OptionField(line, body.substr(0, equals))) {
        // After "=" the value may be empty; without "=" the next argument is taken whole, even one
        // starting "--". An option standing last without a value leaves its field as it was.
        if (equals != std::string_view::npos) {
          *field = body.substr(equals + 1);
        } else if (n + 1 < argc) {
          *field = argv[++n];
        }
        continue;
      }
    }
    // Parameters past the eighth are dropped, which keeps next within the array.
    if (next <= 8) line.params[next++] = arg;
  }
  return line;
}

CommandLineRequest ReadRequest(int argc, const char* const* argv) {
  if (argc < 2) return CommandLineRequest::kRun;
  const std::string_view first = argv[1];
  if (first == "--version") return CommandLineRequest::kVersion;
  if (first == "--help" || first == "-h") return CommandLineRequest::kHelp;
  if (first == "--check-config") return CommandLineRequest::kCheckConfig;
  return CommandLineRequest::kRun;
}
