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
#include "upload/board_content.h"
#include "upload/collection_descriptions.h"
#include "upload/collection_filing.h"
#include "upload/collection_map.h"
#include "upload/collection_totals.h"
#include "upload/configuration.h"
#include "upload/filing_line_wait.h"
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
    "    --map FILE             each subdirectory into the area FILE names for it\n"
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
  std::string map_file;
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
               arg == "--result" || arg == "--map") {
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
      } else if (arg == "--map") {
        if (given->empty()) return false;
        options.map_file = *given;
        options.filing.recursive = true;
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

// The map file whole; false when it cannot be read. A map is a few lines: one larger
// than this is no map.
bool ReadMapFile(FileSystem& fs, const std::string& path, std::string* text) {
  constexpr uint64_t kMapLimit = 1024 * 1024;
  int handle = -1;
  if (fs.Open(path, FsOpen::kRead, &handle) != 0) return false;
  uint64_t size = 0;
  size_t done = 0;
  bool read = fs.Size(handle, &size) == 0 && size <= kMapLimit;
  if (read) {
    text->resize(size);
    read = fs.ReadAt(handle, 0, text->data(), text->size(), &done) == 0 && done == size;
  }
  static_cast<void>(fs.Close(handle));  // read only: the text is read or read says not
  return read;
}

// Why the entry cannot be filed as the map has it, asked before anything is filed: its
// subdirectory or its area's database missing, or the subdirectory the area or a
// directory of the board's own files (each of its files would be its own duplicate, or
// the board's own files would be filed). Empty: it can.
std::string MissingOf(Dos& dos, FileSystem& fs, const DoorParameters& parameters,
                      const MapEntry& entry) {
  auto look = [&](const std::string& path, FsStat* stat) {
    const Dos::Mapped mapped = dos.Map(path);
    return mapped.error == kDosOk && fs.Stat(mapped.host_path, stat) == 0;
  };
  FsStat subdir, area, database;
  const std::string subdir_path = parameters.upload_dir + entry.subdir;
  if (!look(subdir_path, &subdir) || subdir.type != FsType::kDirectory) {
    return "there is no directory " + subdir_path;
  }
  if (!look(entry.area_dir, &area) || area.type != FsType::kDirectory) {
    return "there is no area " + entry.area_dir;
  }
  for (const std::string& board_dir : {entry.area_dir, parameters.users_dir, parameters.logs_dir}) {
    FsStat board;
    if (look(board_dir, &board) && board.device == subdir.device && board.inode == subdir.inode) {
      return subdir_path + " is the area or a directory of the board's own files";
    }
  }
  if (!look(entry.area_dir + entry.database, &database) || database.type != FsType::kFile) {
    return "there is no database " + entry.area_dir + entry.database;
  }
  return {};
}

// One area's run added to the whole: its uploads after those before, its credit to theirs.
void AddRun(RunReport& whole, RunReport&& part) {
  whole.caller_name = part.caller_name;
  whole.caller_record = part.caller_record;
  for (UploadResult& upload : part.uploads) whole.uploads.push_back(std::move(upload));
  whole.credit_files += part.credit_files;
  whole.credit_kilobytes += part.credit_kilobytes;
  whole.credit_written = whole.credit_written || part.credit_written;
  whole.credit_why = whole.credit_written ? std::string() : part.credit_why;
  whole.filing_done = part.filing_done;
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
  FilingLineWait line_wait;
  Door door{{DoorSession{}, clock, no_line, console, waiter, stop, &line_wait}, environment, dos};
  RealProcessRunner runner(clock);
  UnarReader other_formats(runner);
  RealArchiveReader archives(file_system, clock, {}, &other_formats);

  // The map first: a bad line, or an entry naming what is not there, ends the run before
  // anything is looked at or changed.
  CollectionMap map;
  if (!options.map_file.empty()) {
    std::string text;
    if (!ReadMapFile(file_system, options.map_file, &text)) {
      std::cerr << "tamberlo-file: the map " << options.map_file
                << " cannot be read; nothing filed.\n";
      return ExitStatus(ExitCode::kBadUsage);
    }
    MapReading reading =
        ReadCollectionMap(text, options.map_file, parameters.area_dir, parameters.database_name);
    for (const MapEntry& entry : reading.map.entries) {
      if (!reading.error.empty()) break;
      const std::string missing = MissingOf(dos, file_system, parameters, entry);
      if (!missing.empty()) {
        reading.error = options.map_file + " line " + std::to_string(entry.line) + ": " + missing;
      }
    }
    if (!reading.error.empty()) {
      std::cerr << "tamberlo-file: " << reading.error << "; nothing filed.\n";
      return ExitStatus(ExitCode::kBadUsage);
    }
    map = std::move(reading.map);
  }
  const bool mapped = !options.map_file.empty();
  // The directory below the source that a subdirectory found below base (base_relative
  // below the source) is, as the map names them.
  auto relative = [](const std::string& dir, const std::string& base,
                     const std::string& base_relative) {
    return base_relative + dir.substr(base.size(), dir.size() - base.size() - 1);
  };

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
    const CollectionTotals totals = CountCollection(
        file_system, parameters.upload_dir, filing.recursive, [&](const std::string& dir) {
          return !mapped || EntryOf(map, relative(dir, parameters.upload_dir, "")) != nullptr;
        });
    progress.files = totals.files;
    progress.bytes = totals.bytes;
    progress.start_ms = clock.MonotonicMs();
  }
  RunReport report;
  Summary summary;
  // The report keeps each upload only for the result file: without one, memory stays
  // flat however many files there are.
  const bool keep_uploads = !options.result_file.empty();
  RunReport area_report;
  filing.stepped = [&](const UploadResult& result) {
    Count(summary, result);
    if (filing.dry_run) {
      std::cout << OutcomeName(result.outcome) << " " << result.dos_name;
      if (!result.description.empty()) std::cout << " " << result.description;
      if (!result.why.empty()) std::cout << " (" << result.why << ")";
      std::cout << "\n";
    }
    if (show_progress) StepProgress(progress, result.size, clock, write_progress);
    if (!keep_uploads) area_report.uploads.clear();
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
  BoardContent content;
  if (checks.config.duplicates.by_content) {
    content = OpenBoardContent(file_system, archives, checks.config, parameters);
    checks.content = content.checks;
    if (filing.dry_run) checks.content.rebuild = nullptr;  // a dry run makes no index
  }

  // The source into the area given, then each subdirectory the map names into its area,
  // in the map's order, each a run of the filing step of its own under its area's lock.
  // A subdirectory is filed by the entry of the nearest directory the map names at or
  // above it; one with none is left.
  std::vector<const MapEntry*> areas{nullptr};
  for (const MapEntry& entry : map.entries) areas.push_back(&entry);
  int exit_code = 0;
  for (const MapEntry* entry : areas) {
    DoorParameters area = parameters;
    std::string base_relative;
    if (entry != nullptr) {
      // As the host spells it: the lists are read there.
      area.upload_dir = dos.Map(parameters.upload_dir + entry->subdir).host_path + "/";
      area.area_dir = entry->area_dir;
      area.database_name = entry->database;
      base_relative = entry->subdir + "/";
    }
    if (mapped) {
      filing.not_entered = [&, entry, base = area.upload_dir,
                            base_relative](const std::string& dir) -> std::optional<std::string> {
        const MapEntry* of = EntryOf(map, relative(dir, base, base_relative));
        if (of != nullptr && of == entry) return std::nullopt;
        return of == nullptr ? std::string("the map names no area for it") : std::string();
      };
    }
    area_report = {};
    exit_code = RunToEnd(door.session, door.console, [&] {
      FileCollection(door, line_wait, archives, area, area_report, filing, checks);
    });
    AddRun(report, std::move(area_report));
    if (exit_code != 0) break;
  }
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
