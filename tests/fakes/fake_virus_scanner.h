// The scan service that tests set: it records every path it was asked to scan and answers
// from a map of results by path (then clean).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/scan/virus_scanner.h"

class FakeVirusScanner : public VirusScanner {
 public:
  std::map<std::string, ScanResult> results;  // by host path
  std::vector<std::string> scanned;

  ScanResult Scan(const std::string& host_path) override {
    scanned.push_back(host_path);
    auto it = results.find(host_path);
    return it == results.end() ? ScanResult{ScanVerdict::kClean, {}} : it->second;
  }
};
