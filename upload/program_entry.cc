#include "upload/program_entry.h"

#include <exception>
#include <new>

#include "door/status_lines.h"
#include "platform/process/program_end.h"
#include "upload/directory_parameters.h"
#include "upload/file_uploads.h"
#include "upload/text_helpers.h"

uint8_t CallersPort(const CommandLine& line, const DropFile* drop) {
  if (drop != nullptr && drop->com_port > 0) return static_cast<uint8_t>(drop->com_port - 1);
  return static_cast<uint8_t>(TextNumber(line[5]) - 1);
}

int16_t SessionMinutes(const DropFile* drop) {
  constexpr int16_t kOwnLimit = 5;
  if (drop != nullptr && drop->minutes_left >= 0 && drop->minutes_left < kOwnLimit) {
    return static_cast<int16_t>(drop->minutes_left);
  }
  return kOwnLimit;
}

void RunProgram(Door& door, ArchiveReader& archives, const CommandLine& line, RunReport* report,
                const DropFile* drop) {
  if (!line[1].empty()) {
    door.session.MinutesLeft = SessionMinutes(drop);
    door.session.LocalMode = false;
    door.session.InactivityLimit = 3;
    door.session.ComPort = CallersPort(line, drop);
    const CommandLine settled = WithDirectorySeparators(door.dos, line);
    // Filing a directory into itself would delete every file in it as its own duplicate.
    if (UploadIsDestination(door.dos, settled)) {
      WriteStdout(door.console, "Tamberlo: parameter 1 (the upload directory, " + line[1] +
                                    ") and parameter 2 (the destination directory, " + line[2] +
                                    ") are one directory; nothing filed.\r\n");
      EndProgram(ExitCode::kSameDirectory);
    }
    FileUploads(door, archives, settled, report, drop);
  }
  PutAwayStatusLines(door);
  WriteStdout(door.console, kClosingBanner);
}

namespace {

// A report at the end, like the banner, goes where no status line is.
void Report(Door& door, std::string_view text) {
  PutAwayStatusLines(door);
  WriteStdout(door.console, text);
}

}  // namespace

int RunToEnd(Door& door, const std::function<void()>& body) {
  try {
    body();
    return ExitStatus(ExitCode::kNormal);
  } catch (const ProgramEnd& end) {
    return ExitStatus(end.exit_code);
  } catch (const RuntimeError& failure) {
    Report(door, RuntimeErrorReport(failure));
    return failure.error;
  } catch (const std::bad_alloc&) {
    Report(door, "Tamberlo: out of memory; the run ended.\r\n");
  } catch (const std::exception& failure) {
    Report(door,
           "Tamberlo: internal failure (" + std::string(failure.what()) + "); the run ended.\r\n");
  } catch (...) {
    Report(door, "Tamberlo: internal failure; the run ended.\r\n");
  }
  return ExitStatus(ExitCode::kInternalFailure);
}
