// The scan service: one upload looked at by a virus scanner, where it lies. ClamdScanner
// asks a clamd over its socket; CommandScanner runs a program through the process
// service. (tests/fakes has a fake that records what it was asked.)
#pragma once

#include <cstdint>
#include <string>

enum class ScanVerdict : uint8_t {
  kClean,
  kFound,        // detail: what the scanner found
  kUnscannable,  // detail: why it could not scan (gone, a time-out, its error)
};

struct ScanResult {
  ScanVerdict verdict = ScanVerdict::kUnscannable;
  std::string detail;  // printable ASCII, at most kScanDetailMax characters
};

inline constexpr size_t kScanDetailMax = 60;

class VirusScanner {
 public:
  virtual ~VirusScanner() = default;
  virtual ScanResult Scan(const std::string& host_path) = 0;
};

// text with every byte outside 20h to 7Eh dropped and runs of spaces folded, trimmed and
// cut to kScanDetailMax: what a scanner says about a file goes into SYSOP.LOG.
std::string ScanDetail(std::string_view text);
