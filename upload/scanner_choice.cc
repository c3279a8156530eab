/*
 * Turns the [scan] settings into a scanner object and a text saying what was chosen. ChooseScanner
 * settles the kind, and Clamd or Command builds the scanner from the settings that belong to it.
 * When nothing is to scan, the pointer stays null and none holds the reason instead of what.
 */
#include "upload/scanner_choice.h"

#include "platform/scan/clamd_scanner.h"
#include "platform/scan/command_scanner.h"

namespace {

ScannerChoice Clamd(const ScanSection& scan, Clock& clock, int wake_fd) {
  ScannerChoice choice;
  // The setting is in seconds and is multiplied by 1000 for the scanner: 30 becomes 30000.
  choice.scanner = std::make_unique<ClamdScanner>(
      clock,
      ClamdSettings{scan.clamd_socket, scan.clamd_stream, scan.timeout_seconds * 1000, wake_fd});
  choice.what =
      "clamd at " + scan.clamd_socket +
      (scan.clamd_stream ? ", the bytes sent (INSTREAM)" : ", the descriptor passed (FILDES)");
  return choice;
}

ScannerChoice Command(const ScanSection& scan, ProcessRunner& runner, int wake_fd) {
  ScannerChoice choice;
  choice.scanner = std::make_unique<CommandScanner>(
      runner, CommandSettings{scan.command, scan.arguments, scan.clean_codes, scan.found_codes,
                              scan.timeout_seconds * 1000, wake_fd});
  choice.what = "the program " + scan.command;
  return choice;
}

}  // namespace

ScannerChoice ChooseScanner(const ScanSection& scan, Clock& clock, ProcessRunner& runner,
                            int wake_fd) {
  switch (scan.scanner) {
    case ScannerKind::kNone: {
      ScannerChoice none;
      none.none = "scanner = none";
      return none;
    }
    case ScannerKind::kClamd:
      return Clamd(scan, clock, wake_fd);
    case ScannerKind::kCommand:
      return Command(scan, runner, wake_fd);
    case ScannerKind::kAuto:
      break;
  }
  // Only kAuto gets this far. The command is tested first, so it wins even when something is at
  // the clamd socket.
  if (!scan.command.empty()) return Command(scan, runner, wake_fd);
  if (ClamdScanner::SocketPresent(scan.clamd_socket)) return Clamd(scan, clock, wake_fd);
  ScannerChoice none;
  none.none = "no clamd at " + scan.clamd_socket + " and no command set";
  return none;
}
