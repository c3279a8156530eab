// The run's virus scanner as [scan] chooses it: scanner = none scans nothing; clamd asks
// the clamd at clamd_socket; command runs the program at command; auto (the default) runs
// the command when one is set, else asks clamd when something is at clamd_socket, else
// scans nothing. Made once a run; nothing is connected or run until an upload is scanned.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "config/config.h"
#include "platform/process/clock.h"
#include "platform/process/process_runner.h"
#include "platform/scan/virus_scanner.h"

struct ScannerChoice {
  std::unique_ptr<VirusScanner> scanner;  // nullptr: nothing is scanned
  std::string none;                       // then why
  std::string what;                       // else what scans, for --check-config
};

// wake_fd: a stop request's descriptor, which ends a scan under way; -1: none.
ScannerChoice ChooseScanner(const ScanSection& scan, Clock& clock, ProcessRunner& runner,
                            int wake_fd = -1);

// How a run gets its scanner; empty: nothing is scanned (tests that need no scan).
using ScannerFactory = std::function<ScannerChoice(const ScanSection& scan)>;
