/*
 * Turns the rules' finding and the scan's result into one verdict on an upload, with a log line
 * that says why. ScanUpload is the slow half; its result is handed to JudgeUpload, which applies
 * the rules itself and weighs the two. An upload that nothing stops gets a default verdict with no
 * line.
 */
#include "upload/upload_checks.h"

#include "upload/upload_rules.h"

namespace {

std::string Line(std::string_view done, std::string_view name, std::string_view why) {
  std::string line = " - Tamberlo ";
  line += done;
  line += " \"";
  line += name;
  line += "\": ";
  line += why;
  return line;
}

std::string_view Done(RuleOutcome outcome) {
  return outcome == RuleOutcome::kDelete ? "deleted" : "held";
}

// For a hold, credit follows config.credit.held; a delete leaves the flag true, which matters only
// for an upload that is filed.
UploadVerdict Stopped(const UploadChecks& checks, const UploadFacts& facts, RuleOutcome outcome,
                      std::string_view why) {
  UploadVerdict verdict;
  verdict.outcome = outcome;
  verdict.credited = outcome != RuleOutcome::kHold || checks.config.credit.held;
  verdict.line = Line(Done(outcome), facts.dos_name, why);
  verdict.why = why;
  return verdict;
}

}  // namespace

std::optional<ScanResult> ScanUpload(const UploadChecks& checks, const std::string& host_path,
                                     const std::function<void()>& before_scan) {
  // Without a scanner before_scan is not called either, so a lock it would let go stays held.
  if (checks.scanner == nullptr) return std::nullopt;
  if (before_scan) before_scan();
  return checks.scanner->Scan(host_path);
}

UploadVerdict JudgeUpload(const UploadChecks& checks, const UploadFacts& facts, int64_t today,
                          const std::optional<ScanResult>& scan) {
  const std::optional<RuleFinding> rule = ApplyRules(checks.config.rules, facts, today);
  if (rule && rule->outcome == RuleOutcome::kDelete)
    return Stopped(checks, facts, rule->outcome, rule->why);
  const ScanSection& settings = checks.config.scan;
  // Comes before a rule's hold, so a file that meets both gets the outcome set for infected files
  // and the virus as its reason.
  if (scan && scan->verdict == ScanVerdict::kFound) {
    UploadVerdict verdict =
        Stopped(checks, facts, settings.infected, "a virus found: " + scan->detail);
    verdict.credited = false;  // whatever the credit of held files
    return verdict;
  }
  if (scan && scan->verdict == ScanVerdict::kUnscannable) {
    if (settings.unscannable == RuleOutcome::kHold)
      return Stopped(checks, facts, RuleOutcome::kHold, "it could not be scanned: " + scan->detail);
    // A rule still present here is a hold, as a delete has returned above; it falls through to the
    // last test, and its reason is logged instead of the failed scan's.
    if (!rule) {
      UploadVerdict verdict;
      verdict.why = "it could not be scanned: " + scan->detail;
      verdict.line = Line("filed", facts.dos_name, verdict.why);
      return verdict;
    }
  }
  if (rule) return Stopped(checks, facts, rule->outcome, rule->why);
  return {};
}

std::string NoScannerLine(const UploadChecks& checks) {
  return " - Tamberlo scanned no upload: " + checks.no_scanner;
}
