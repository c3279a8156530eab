// What a run did, kept as it goes for the result file (result_file.h): each upload's
// outcome, the caller and the credit. Whatever the run reached is in it when it ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// kDeleted: by a rule of the configuration, or as infected (upload_checks.h).
enum class UploadOutcome { kFiled, kDuplicate, kHeld, kLeft, kDeleted };

// The file on the board whose content an upload has (content_match.h); kind empty: none.
struct UploadMatch {
  std::string kind;      // "same_bytes", "same_members" or "partial"
  std::string of;        // as the board shows it: FILES2\OLD.ZIP
  std::string uploader;  // code page 437, as its record has it
  std::string date;      // MM/DD/YY
  int new_percent = 0;   // of a partial match
};

struct UploadResult {
  std::string dos_name;   // as filed, an alias where needed
  std::string host_name;  // as the caller sent it, before any alias
  uint64_t size = 0;
  UploadOutcome outcome = UploadOutcome::kFiled;
  std::string why;          // of a held or left upload
  std::string description;  // of a filed or held one, code page 437; "?" still to ask
  UploadMatch match = {};
};

struct RunReport {
  std::string caller_name;    // code page 437, as the records name the caller
  int64_t caller_record = 0;  // in USER.LST counted from 1; 0: not known
  int64_t node = 0;           // from the drop file; 0: not known
  std::vector<UploadResult> uploads;
  int64_t credit_files = 0;
  int64_t credit_kilobytes = 0;
  bool credit_written = false;  // added to USER.LST by this run
  std::string credit_why;       // why not, when it was not
  bool filing_done = false;     // every upload was looked at
};

// The upload filed as dos_name, to be given the answer of the description pass.
void NoteDescription(RunReport* report, const std::string& dos_name, const std::string& text);

// The outcome as the result file and tamberlo-file's summary name it.
std::string_view OutcomeName(UploadOutcome outcome);
