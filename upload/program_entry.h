// The run after the door session's start-up: with an upload directory on the command
// line, the session goes remote on the given port with a short time and inactivity
// limit and the uploads are filed; the closing banner ends every run that returns. An
// upload directory that is the destination ends the run with kSameDirectory first, and
// a wrong configuration file (configuration.h) with kBadConfiguration before that.
#pragma once

#include <functional>
#include <string_view>

#include "door/door.h"
#include "platform/archive/archive_reader.h"
#include "upload/board_content.h"
#include "upload/configuration.h"
#include "upload/door_parameters.h"
#include "upload/drop_file.h"
#include "upload/filing_line_wait.h"
#include "upload/run_report.h"
#include "upload/scanner_choice.h"

inline constexpr std::string_view kClosingBanner =
    "Tamberlo v0.83\r\n"
    "Upload filing door for bulletin boards, release of 4/5/92\r\n";

// parameters: the command line's, named with the drop file (its port); nothing is filed
// without an upload directory. loaded is the sysop's configuration, read once before the
// run (its [board] keys are in the parameters already). report, when given, receives
// what the filing run did (run_report.h); drop, when given, is the board's drop file: its
// time left counts, and it names the caller. scanners gives the run's virus scanner;
// empty: nothing is scanned. contents gives the board's content index; empty: none.
// line_wait: the listener the door was built with (file_uploads.h).
void RunProgram(Door& door, FilingLineWait& line_wait, ArchiveReader& archives,
                const DoorParameters& parameters, const LoadedConfig& loaded,
                RunReport* report = nullptr, const DropFile* drop = nullptr,
                const ScannerFactory& scanners = {}, const ContentFactory& contents = {});

// The run's time limit in minutes: its own 5, or the caller's time left in the drop file
// when that is less.
int16_t SessionMinutes(const DropFile* drop);

// Runs body and gives the exit code of the way it ended: 0 when it returns, the code of a
// ProgramEnd, the DOS error of a RuntimeError (its report shown on standard output), and
// kInternalFailure for any other exception (a one-line message shown instead).
[[nodiscard]] int RunToEnd(DoorSession& session, Console& console,
                           const std::function<void()>& body);
