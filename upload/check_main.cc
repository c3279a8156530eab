// tamberlo-check: the checks of a filing step for one upload, for a board's own upload
// hook. A program of its own, so that a hook run on every upload starts no door session,
// no screen and no line: for a file that is no archive it looks at the file and reads its
// first bytes.
#include <iostream>
#include <string>
#include <string_view>

#include "platform/archive/archive_reader.h"
#include "platform/archive/unar_reader.h"
#include "platform/fs/file_replacer.h"
#include "platform/fs/real_file_system.h"
#include "platform/process/clock.h"
#include "platform/process/environment.h"
#include "platform/process/process_runner.h"
#include "upload/archive_checks.h"
#include "upload/upload_check.h"

namespace {

constexpr std::string_view kUsage =
    "usage: tamberlo-check [--description-file FILE] UPLOAD\n"
    "  Exit 0 keep, 1 reject, 2 could not check, 3 hold; the reason on standard output.\n";

int Exit(CheckExit exit) { return static_cast<int>(exit); }

}  // namespace

int main(int argc, char** argv) {
  std::string upload, description_file;
  for (int n = 1; n < argc; ++n) {
    const std::string_view arg = argv[n];
    if (arg == "--version") {
      std::cout << "tamberlo-check " TAMBERLO_VERSION "\n";
      return 0;
    }
    if (arg == "--description-file" && n + 1 < argc) {
      description_file = argv[++n];
    } else if (arg.starts_with("--description-file=")) {
      description_file = arg.substr(19);
    } else if (upload.empty() && !arg.starts_with("--")) {
      upload = arg;
    } else {
      upload.clear();
      break;
    }
  }
  if (upload.empty()) {
    std::cerr << kUsage;
    return Exit(CheckExit::kCouldNotCheck);
  }
  RealEnvironment environment;
  RealClock clock;
  RealFileSystem fs;
  RealProcessRunner runner(clock);
  UnarReader other_formats(runner);
  RealArchiveReader archives(fs, clock, {}, &other_formats);
  CheckResult result;
  try {
    result = CheckUpload(fs, archives, ReadArchiveSwitches(environment), upload,
                         !description_file.empty());
  } catch (...) {  // no memory left, or worse: the file is not known to be sound
    std::cout << "the check failed inside the program\n";
    return Exit(CheckExit::kCouldNotCheck);
  }
  // Always written when asked, empty when there is none, so a board never reads the one
  // an earlier upload left there.
  if (!description_file.empty()) {
    RealFileReplacer replacer;
    std::string text(result.description.view());
    if (!text.empty()) text += "\r\n";
    if (replacer.Replace(description_file, text) != 0) {
      std::cout << "cannot write the description file " << description_file << "\n";
      return Exit(CheckExit::kCouldNotCheck);
    }
  }
  std::cout << result.verdict.reason << "\n";
  return Exit(result.verdict.exit);
}
