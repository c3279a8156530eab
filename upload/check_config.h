// What `tamberlo --check-config` shows: the configuration file it found (or that none
// was), every key with the value in force, and what a run would do with it: the archive
// switches with the environment's, the scanner, the rules and the credit of held files.
#pragma once

#include <string>

#include "platform/process/environment.h"
#include "upload/configuration.h"
#include "upload/scanner_choice.h"

std::string ConfigReport(const LoadedConfig& loaded, const Environment& environment,
                         const ScannerChoice& scanner);
