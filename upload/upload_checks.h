// What gets in: each upload checked against the sysop's rules and the virus scan before it
// is filed, and what becomes of it (file, hold or delete) with the SYSOP.LOG line that
// says why. A run, or any other command that files or checks uploads, keeps one
// UploadChecks, scans each file with ScanUpload (slow: outside any lock) and then asks
// JudgeUpload (at once, from what it knows of the file then); nothing here writes or
// moves a file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "config/config.h"
#include "content/content_identity.h"
#include "platform/index/content_index.h"
#include "platform/scan/virus_scanner.h"

struct ArchiveFindings;  // archive_checks.h

// The board's content index and how an upload's identity is read for it (content_step.h).
struct ContentChecks {
  ContentIndex* index = nullptr;  // nullptr: no upload is matched by its content
  // The area filed into as the index names it; empty: parameter 2 without its separators.
  std::string area;
  // The upload's size, hash and member fingerprint; false with error set when it cannot
  // be read. read, when not nullptr, is what the archive test found, its members among it
  // when it read them, so the archive is not read again.
  std::function<bool(const std::string& host_path, const ArchiveFindings* read,
                     ContentIdentity& out, std::string& error)>
      identify;
  // A missing or damaged index made again from the areas; empty: it may not be (a dry
  // run), and nothing is matched while it is damaged.
  std::function<IndexStatus()> rebuild;
};

struct UploadChecks {
  Config config;
  VirusScanner* scanner = nullptr;  // nullptr: nothing is scanned
  std::string no_scanner;           // then why (said once when the configuration asked)
  ContentChecks content;
};

// What is known of an upload before it is filed; the texts belong to the caller.
struct UploadFacts {
  std::string_view dos_name;   // as it is filed (8.3, upper case)
  std::string_view host_name;  // as it came
  std::string_view host_path;
  uint64_t size = 0;
  bool archive = false;            // its content reads as an archive
  int64_t newest_member_day = -1;  // DayNumber of its newest member's date; -1: unknown
};

struct UploadVerdict {
  RuleOutcome outcome = RuleOutcome::kFile;
  bool credited = true;  // counts in the caller's credit when filed
  std::string line;      // for SYSOP.LOG after the file's own line; empty: none
  std::string why;       // the line's reason alone
};

// The scan of the upload at host_path; nullopt when nothing scans. before_scan is called
// first, as a scan may take seconds (a lock others wait for is let go there).
std::optional<ScanResult> ScanUpload(const UploadChecks& checks, const std::string& host_path,
                                     const std::function<void()>& before_scan = {});

// The rules and the scan's result together; today: DayNumber of the run's date.
UploadVerdict JudgeUpload(const UploadChecks& checks, const UploadFacts& facts, int64_t today,
                          const std::optional<ScanResult>& scan);

// The line said once a run when the configuration asked for a scan and nothing scans.
std::string NoScannerLine(const UploadChecks& checks);
