#include "upload/program_entry.h"

#include <exception>
#include <new>

#include "door/status_lines.h"
#include "platform/dos/text_appender.h"
#include "platform/process/program_end.h"
#include "upload/directory_parameters.h"
#include "upload/file_uploads.h"
#include "upload/filing_fields.h"
#include "upload/text_helpers.h"

int16_t SessionMinutes(const DropFile* drop) {
  constexpr int16_t kOwnLimit = 5;
  if (drop != nullptr && drop->minutes_left >= 0 && drop->minutes_left < kOwnLimit) {
    return static_cast<int16_t>(drop->minutes_left);
  }
  return kOwnLimit;
}

namespace {

// The runtime error that ends a run, as one line of SYSOP.LOG, so that a sysop reading
// the log sees why it has no totals line. The log is opened anew (the run's own has been
// closed by then); a failure to open or write it is left unsaid, and nothing here
// throws, so the report of the error that ended the run is the one shown.
void LogRuntimeError(Dos& dos, const DoorParameters& parameters,
                     const RuntimeError& failure) noexcept {
  try {
    std::string dir = parameters.logs_dir;
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
    TextAppender log(dos);
    if (log.Open(dir + "SYSOP.LOG") != kDosOk) return;
    static_cast<void>(log.WriteLine(RuntimeErrorLine(failure)));
    static_cast<void>(log.Close());
  } catch (...) {  // no memory for the line: the report still goes out
  }
}

}  // namespace

void RunProgram(Door& door, FilingLineWait& line_wait, ArchiveReader& archives,
                const DoorParameters& parameters, const LoadedConfig& loaded, RunReport* report,
                const DropFile* drop, const ScannerFactory& scanners,
                const ContentFactory& contents) {
  if (!parameters.upload_dir.empty()) {
    // Before anything else: a mistake in it ends the run with nothing touched.
    if (!loaded.error.empty()) {
      WriteStdout(door.console, "Tamberlo: " + loaded.error + "; nothing filed.\r\n");
      EndProgram(ExitCode::kBadConfiguration);
    }
    door.session.MinutesLeft = SessionMinutes(drop);
    door.session.LocalMode = false;
    door.session.InactivityLimit = 3;
    door.session.ComPort = parameters.port;
    try {
      const DoorParameters settled = WithDirectorySeparators(door.dos, parameters);
      // Filing a directory into itself would delete every file in it as its own duplicate.
      if (UploadIsDestination(door.dos, settled)) {
        WriteStdout(door.console,
                    "Tamberlo: parameter 1 (the upload directory, " + parameters.upload_dir +
                        ") and parameter 2 (the destination directory, " + parameters.area_dir +
                        ") are one directory; nothing filed.\r\n");
        EndProgram(ExitCode::kSameDirectory);
      }
      UploadChecks checks;
      checks.config = loaded.config;
      ScannerChoice choice;
      if (scanners) {
        choice = scanners(checks.config.scan);
      } else {
        choice.none = "no scanner in this run";
      }
      checks.scanner = choice.scanner.get();
      checks.no_scanner = choice.scanner ? std::string() : choice.none;
      if (contents && checks.config.duplicates.by_content) {
        checks.content = contents(checks.config, settled);
      }
      FileUploads(door, line_wait, archives, settled, checks, report, drop);
    } catch (const RuntimeError& failure) {
      LogRuntimeError(door.dos, parameters, failure);
      throw;
    }
  }
  PutAwayStatusLines(door.session, door.console);
  WriteStdout(door.console, kClosingBanner);
}

namespace {

// A report at the end, like the banner, goes where no status line is.
void Report(DoorSession& session, Console& console, std::string_view text) {
  PutAwayStatusLines(session, console);
  WriteStdout(console, text);
}

}  // namespace

int RunToEnd(DoorSession& session, Console& console, const std::function<void()>& body) {
  try {
    body();
    return ExitStatus(ExitCode::kNormal);
  } catch (const ProgramEnd& end) {
    return ExitStatus(end.exit_code);
  } catch (const RuntimeError& failure) {
    Report(session, console, RuntimeErrorReport(failure));
    return failure.error;
  } catch (const std::bad_alloc&) {
    Report(session, console, "Tamberlo: out of memory; the run ended.\r\n");
  } catch (const std::exception& failure) {
    Report(session, console,
           "Tamberlo: internal failure (" + std::string(failure.what()) + "); the run ended.\r\n");
  } catch (...) {
    Report(session, console, "Tamberlo: internal failure; the run ended.\r\n");
  }
  return ExitStatus(ExitCode::kInternalFailure);
}
