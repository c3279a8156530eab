// tamberlo-file: the sysop's filing of a collection into an area, without a caller. A
// program of its own rather than a form of the door: it takes no board's door line, no
// line, no screen and no description pass, and its arguments are the sysop's.
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.h"
#include "platform/archive/archive_reader.h"
#include "platform/archive/unar_reader.h"
#include "platform/dos/dos.h"
#include "platform/fs/file_replacer.h"
#include "platform/fs/real_file_system.h"
#include "platform/line/host_line.h"
#include "platform/line/poll_waiter.h"
#include "platform/process/clock.h"
#include "platform/process/environment.h"
#include "platform/process/exit_code.h"
#include "platform/process/process_runner.h"
#include "platform/process/signals.h"
#include "platform/term/is_terminal.h"
#include "platform/term/real_keyboard.h"
#include "platform/term/real_terminal.h"
#include "screen/console.h"
#include "upload/collection_descriptions.h"
#include "upload/collection_filing.h"
#include "upload/collection_totals.h"
#include "upload/configuration.h"
#include "upload/program_entry.h"
#include "upload/progress_bar.h"
#include "upload/result_file.h"
#include "upload/scanner_choice.h"
#include "upload/upload_checks.h"

namespace {

constexpr int kStandardError = 2;

constexpr std::string_view kFileUsage =
    "usage: tamberlo-file [OPTIONS] SOURCE/ AREA/ USERS/ DATABASE LOGS/\n"
    "  Files every file of SOURCE/ into the area as the door files a caller's uploads.\n"
    "    SOURCE/    the collection's directory; its files are moved into AREA/\n"
    "    AREA/      the file area; DATABASE its file-list database inside it\n"
    "    USERS/     the directory of USER.LST; LOGS/ the directory of SYSOP.LOG\n"
    "  Options:\n"
    "    --recursive            also the files of SOURCE/'s subdirectories\n"
    "    --uploader NAME        the uploader, a name of USER.LST (default its record 1)\n"
    "    --credit               credit the uploader's record\n"
    "    --descriptions ORDER   default files.bbs,descript.ion,file_id.diz\n"
    "    --default TEXT         the description where none is found (default ?)\n"
    "    --dry-run              show what would be done, change nothing\n"
    "    --result FILE          write the run's result to FILE as JSON\n"
    "  See tamberlo-file(1).\n";

struct Options {
  std::vector<std::string> params;
  CollectionFiling filing;
  std::vector<DescriptionSource> order;
  std::string result_file;
};

std::string WithSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

// False on a usage error.
bool ReadOptions(int argc, char** argv, Options& options) {
  options.order = *ReadDescriptionOrder(kDefaultDescriptionOrder);
  for (int n = 1; n < argc; ++n) {
    std::string arg = argv[n];
    std::optional<std::string> value;
    const size_t equals = arg.find('=');
    if (arg.starts_with("--") && equals != std::string::npos) {
      value = arg.substr(equals + 1);
      arg.resize(equals);
    }
    auto take = [&]() -> std::optional<std::string> {
      if (value) return value;
      if (n + 1 < argc) return std::string(argv[++n]);
      return std::nullopt;
    };
    if (arg == "--recursive" && !value) {
      options.filing.recursive = true;
    } else if (arg == "--credit" && !value) {
      options.filing.credit = true;
    } else if (arg == "--dry-run" && !value) {
      options.filing.dry_run = true;
    } else if (arg == "--uploader" || arg == "--descriptions" || arg == "--default" ||
               arg == "--result") {
      std::optional<std::string> given = take();
      if (!given) return false;
      if (arg == "--uploader") {
        if (given->empty()) return false;
        options.filing.uploader_name = *given;
      } else if (arg == "--descriptions") {
        auto order = ReadDescriptionOrder(*given);
        if (!order) return false;
        options.order = *order;
      } else if (arg == "--default") {
        options.filing.default_description = std::string_view(*given).substr(0, 78);
        if (options.filing.default_description.empty()) return false;
      } else {
        options.result_file = *given;
      }
    } else if (arg.starts_with("--")) {
      return false;
    } else {
      options.params.push_back(argv[n]);
    }
  }
  return options.params.size() == 5;
}

// The counts at the end, and why files were held or left.
struct Summary {
  std::map<UploadOutcome, int64_t> counts;
  std::map<std::string, int64_t> why;  // "held: it failed its archive test"
};

void Count(Summary& summary, const UploadResult& result) {
  ++summary.counts[result.outcome];
  if (!result.why.empty()) {
    ++summary.why[std::string(OutcomeName(result.outcome)) + ": " + result.why];
  }
}

void ShowSummary(const Summary& summary, bool dry_run, int exit_code) {
  auto count = [&](UploadOutcome outcome) {
    auto found = summary.counts.find(outcome);
    return found == summary.counts.end() ? 0 : found->second;
  };
  std::cout << (dry_run ? "would file " : "filed ") << count(UploadOutcome::kFiled)
            << ", duplicates " << count(UploadOutcome::kDuplicate) << ", held "
            << count(UploadOutcome::kHeld) << ", left " << count(UploadOutcome::kLeft);
  // Only the sysop's rules or the scan delete: shown when they did.
  if (count(UploadOutcome::kDeleted) > 0)
    std::cout << ", deleted " << count(UploadOutcome::kDeleted);
  std::cout << "\n";
  for (const auto& [why, n] : summary.why) std::cout << "  " << why << ": " << n << "\n";
  if (exit_code != 0) std::cout << "the run ended early (exit code " << exit_code << ")\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::cout << "tamberlo-file " TAMBERLO_VERSION "\n";
    return 0;
  }
  Options options;
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::cout << kFileUsage;
    return 0;
  }
  if (!ReadOptions(argc, argv, options)) {
    std::cerr << kFileUsage;
    return ExitStatus(ExitCode::kBadUsage);
  }
  DoorParameters parameters;
  parameters.upload_dir = WithSlash(options.params[0]);
  parameters.area_dir = WithSlash(options.params[1]);
  parameters.users_dir = WithSlash(options.params[2]);
  parameters.database_name = options.params[3];
  parameters.logs_dir = WithSlash(options.params[4]);

  SignalStopRequest stop;
  RealEnvironment environment;
  RealClock clock(&stop);
  // No local screen: what the filing step has to say (a runtime error report) goes to
  // standard error as plain bytes.
  RealTerminal terminal(kStandardError, "dumb");
  RealKeyboard keyboard(-1, "dumb");
  Console console(terminal, keyboard, clock);
  HostLine no_line(environment, clock, stop);  // never opened
  PollWaiter waiter(-1, -1, stop.WakeFd());
  RealFileSystem file_system;
  Dos dos(file_system);
  Door door{DoorSession{}, clock, no_line, console, waiter, environment, dos, stop};
  RealProcessRunner runner(clock);
  UnarReader other_formats(runner);
  RealArchiveReader archives(file_system, clock, {}, &other_formats);

  CollectionFiling& filing = options.filing;
  // One directory's lists at a time.
  std::string lists_dir;
  DirectoryLists lists;
  filing.describe = [&](const std::string& dir, const std::string& host_name,
                        const std::string& dos_name, bool after_archive) {
    if (dir != lists_dir) {
      lists = ReadDirectoryLists(file_system, dir, options.order);
      lists_dir = dir;
    }
    return ListedDescription(lists, options.order, host_name, dos_name, after_archive);
  };
  filing.skip = [](const std::string& host_name) { return IsDirectoryList(host_name); };

  const bool show_progress = IsTerminal(kStandardError);
  Progress progress;
  auto write_progress = [&](std::string_view text) { std::cerr << text << std::flush; };
  if (show_progress) {
    const CollectionTotals totals =
        CountCollection(file_system, parameters.upload_dir, filing.recursive);
    progress.files = totals.files;
    progress.bytes = totals.bytes;
    progress.start_ms = clock.MonotonicMs();
  }
  RunReport report;
  Summary summary;
  // The report keeps each upload only for the result file: without one, memory stays
  // flat however many files there are.
  const bool keep_uploads = !options.result_file.empty();
  filing.stepped = [&](const UploadResult& result) {
    Count(summary, result);
    if (filing.dry_run) {
      std::cout << OutcomeName(result.outcome) << " " << result.dos_name;
      if (!result.description.empty()) std::cout << " " << result.description;
      if (!result.why.empty()) std::cout << " (" << result.why << ")";
      std::cout << "\n";
    }
    if (show_progress) StepProgress(progress, result.size, clock, write_progress);
    if (!keep_uploads) report.uploads.clear();
  };

  // The sysop's configuration, as the door reads it: the same rules and scan decide what
  // gets into the area.
  LoadedConfig loaded = LoadConfig(environment, file_system);
  if (!loaded.error.empty()) {
    std::cerr << "tamberlo-file: " << loaded.error << "; nothing filed.\n";
    return ExitStatus(ExitCode::kBadConfiguration);
  }
  UploadChecks checks;
  checks.config = std::move(loaded.config);
  ScannerChoice choice = ChooseScanner(checks.config.scan, clock, runner, stop.WakeFd());
  checks.scanner = choice.scanner.get();
  checks.no_scanner = choice.scanner ? std::string() : choice.none;

  const int exit_code =
      RunToEnd(door, [&] { FileCollection(door, archives, parameters, report, filing, checks); });
  FlushConsole(console);
  if (show_progress) EndProgress(progress, clock, write_progress);
  if (keep_uploads) {
    RealFileReplacer replacer;
    const std::string problem = WriteResultFile(replacer, options.result_file, report, exit_code);
    if (!problem.empty()) std::cerr << problem << "\n";
  }
  ShowSummary(summary, filing.dry_run, exit_code);
  return exit_code;
}
