// tamberlo-index: the sysop's building, updating and checking of the board's content
// index from its areas, without a caller.
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/content_index_build.h"
#include "content/index_config.h"
#include "platform/archive/archive_reader.h"
#include "platform/archive/unar_reader.h"
#include "platform/fs/real_file_system.h"
#include "platform/index/sqlite_content_index.h"
#include "platform/process/clock.h"
#include "platform/process/environment.h"
#include "platform/process/exit_code.h"
#include "platform/process/process_runner.h"
#include "platform/term/is_terminal.h"
#include "upload/configuration.h"
#include "upload/progress_bar.h"

namespace {

constexpr int kStandardError = 2;

constexpr std::string_view kIndexUsage =
    "usage: tamberlo-index [--update | --verify] [--index FILE] [AREA/ [DATABASE]]\n"
    "  Builds the board's content index anew from the areas of [index] areas in the\n"
    "  configuration, or from the one area given (DATABASE: default AREA/FILES.DAT).\n"
    "    --update       drop the entries whose file is gone, add the files new\n"
    "    --verify       read every file again and report what the index has wrong\n"
    "    --index FILE   the index's file (default: [index] file, else CONTENT.IDX\n"
    "                   beside the first area's database)\n"
    "  See tamberlo-index(1).\n";

enum class Mode { kRebuild, kUpdate, kVerify };

struct Options {
  Mode mode = Mode::kRebuild;
  std::string index_file;
  std::vector<std::string> params;
};

// False means a usage error, and the options may then be half filled. Options and parameters can
// come in any order; an argument with a single dash counts as a parameter.
bool ReadOptions(int argc, char** argv, Options& options) {
  bool mode_given = false;
  for (int n = 1; n < argc; ++n) {
    const std::string arg = argv[n];
    if (arg == "--update" || arg == "--verify") {
      // One mode a run: even the same option given twice is refused.
      if (mode_given) return false;
      mode_given = true;
      options.mode = arg == "--update" ? Mode::kUpdate : Mode::kVerify;
    } else if (arg == "--index" || arg.starts_with("--index=")) {
      if (arg == "--index") {
        if (n + 1 >= argc) return false;
        // Steps over the value, so the loop does not take it for a parameter. It is accepted even
        // when it begins with "--".
        options.index_file = argv[++n];
      } else {
        options.index_file = arg.substr(8);
      }
      // An empty name is refused because main reads an empty index_file as the option not given.
      if (options.index_file.empty()) return false;
    } else if (arg.starts_with("--")) {
      return false;
    } else {
      options.params.push_back(arg);
    }
  }
  return options.params.size() <= 2;
}

// The text that follows the index's file name in the error message. The last return serves only a
// value outside the enumeration.
const char* StatusText(IndexStatus status) {
  switch (status) {
    case IndexStatus::kOk:
      return "ok";
    case IndexStatus::kBusy:
      return "busy";
    case IndexStatus::kDamaged:
      return "damaged or not built (build it with tamberlo-index)";
    case IndexStatus::kIoError:
      return "could not be read or written";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before the configuration is read, so a mistake there does not matter. Both options
  // count only when alone; beside other arguments ReadOptions refuses them.
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::cout << "tamberlo-index " TAMBERLO_VERSION "\n";
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::cout << kIndexUsage;
    return 0;
  }
  Options options;
  if (!ReadOptions(argc, argv, options)) {
    std::cerr << kIndexUsage;
    return ExitStatus(ExitCode::kBadUsage);
  }
  RealEnvironment environment;
  RealClock clock;
  RealFileSystem fs;
  LoadedConfig loaded = LoadConfig(environment, fs);
  // This ends the run even when area and index file are both on the command line, since the
  // ignored members and the archive depth still come from the configuration.
  if (!loaded.error.empty()) {
    std::cerr << "tamberlo-index: " << loaded.error << "; nothing done.\n";
    return ExitStatus(ExitCode::kBadConfiguration);
  }
  IndexSection section = loaded.config.index;
  if (!options.params.empty()) {
    // An area named on the command line is the one area.
    IndexArea area;
    area.directory = AreaKey(options.params[0]);
    // The root directory is left out before the slash is added, so its default path begins with
    // one slash and not two.
    area.database = options.params.size() > 1
                        ? options.params[1]
                        : (area.directory == "/" ? "" : area.directory) + "/" + kDefaultDatabase;
    // Replaces the configured list, written as "directory:database", so that IndexAreas below
    // handles a named area and the configured ones alike.
    section.areas = {area.directory + ":" + area.database};
  }
  const std::vector<IndexArea> areas = IndexAreas(section);
  if (areas.empty()) {
    std::cerr << "tamberlo-index: no area: name one, or list them in [index] areas.\n"
              << kIndexUsage;
    return ExitStatus(ExitCode::kBadUsage);
  }
  // The command line wins over the configuration. This has to come before IndexFilePath, which
  // takes the name from the section.
  if (!options.index_file.empty()) section.file = options.index_file;
  const std::string index_file = IndexFilePath(section, areas);

  // The order of these declarations matters: each object is handed to a later one, and destruction
  // in reverse order keeps it alive as long as it may be used.
  RealProcessRunner runner(clock);
  UnarReader other_formats(runner);
  RealArchiveReader archives(fs, clock, {}, &other_formats);
  const IndexSources sources{fs, archives, areas, IgnoredMembers(section),
                             static_cast<int>(loaded.config.archives.depth)};
  SqliteContentIndex index(index_file, IndexNeedsFreshReads(fs, index_file));

  // The bar is drawn on standard error, and only on a terminal, so redirected output holds just
  // the findings and the totals.
  const bool show_progress = IsTerminal(kStandardError);
  Progress progress;
  auto write_progress = [&](std::string_view text) { std::cerr << text << std::flush; };
  IndexRunHooks hooks;
  // Without a terminal both hooks stay empty. They hold references to progress, clock and
  // write_progress, which therefore must outlive the run below.
  if (show_progress) {
    hooks.counted = [&](int64_t files, uint64_t bytes) {
      progress.files = files;
      progress.bytes = bytes;
      // The clock starts when the count comes in, so the time before it is not charged to the
      // reading.
      progress.start_ms = clock.MonotonicMs();
    };
    hooks.step = [&](uint64_t bytes) { StepProgress(progress, bytes, clock, write_progress); };
  }
  IndexRunReport report;
  IndexStatus status = IndexStatus::kOk;
  switch (options.mode) {
    case Mode::kRebuild:
      status = RebuildContentIndex(sources, index, report, hooks);
      break;
    case Mode::kUpdate:
      status = UpdateContentIndex(sources, index, report, hooks);
      break;
    case Mode::kVerify:
      status = VerifyContentIndex(sources, index, report, hooks);
      break;
  }
  // If no files were counted there is no bar to finish.
  if (show_progress && progress.files > 0) EndProgress(progress, clock, write_progress);
  // Printed before the status is looked at, so what was found before a failure is still shown.
  for (const std::string& finding : report.findings) std::cout << finding << "\n";
  if (status != IndexStatus::kOk) {
    std::cerr << "tamberlo-index: " << index_file << ": " << StatusText(status)
              << (report.error.empty() ? "" : ": ") << report.error << "\n";
    // A damaged index is itself an answer to --verify and gets the same exit code as wrong
    // entries. In the other modes, or when the index is busy or fails to read or write, it is
    // reported as unusable.
    return ExitStatus(status == IndexStatus::kDamaged && options.mode == Mode::kVerify
                          ? ExitCode::kIndexDiffers
                          : ExitCode::kIndexUnusable);
  }
  std::cout << index_file << ": " << report.files << " files, " << report.bytes << " bytes";
  if (options.mode == Mode::kVerify) {
    std::cout << ", " << report.findings.size() << " found wrong\n";
    // A check that ran to its end still exits with kIndexDiffers if it found anything, so a script
    // can tell without reading the output.
    return ExitStatus(report.findings.empty() ? ExitCode::kNormal : ExitCode::kIndexDiffers);
  }
  std::cout << "; " << report.added << " added, " << report.dropped << " dropped\n";
  return ExitStatus(ExitCode::kNormal);
}
