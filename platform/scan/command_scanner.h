// Another scanner: a program at an absolute path run by the process service with a fixed
// argument vector, the upload's path its last argument, no shell, and its limits; its
// exit code says what it found: one of clean_codes clean, one of found_codes a virus
// (named by the first line of its output), anything else, or no exit at all (a signal,
// the time limit), could not scan.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/process/process_runner.h"
#include "platform/scan/virus_scanner.h"

struct CommandSettings {
  std::string program;
  std::vector<std::string> arguments;
  std::vector<int64_t> clean_codes = {0};
  std::vector<int64_t> found_codes = {1};
  int64_t timeout_ms = 60'000;
  // Once this descriptor is readable (a stop request's), the scanner is killed; -1: none.
  int wake_fd = -1;
};

class CommandScanner : public VirusScanner {
 public:
  CommandScanner(ProcessRunner& runner, CommandSettings settings)
      : runner_(runner), settings_(std::move(settings)) {}
  ScanResult Scan(const std::string& host_path) override;

 private:
  ProcessRunner& runner_;
  CommandSettings settings_;
};
