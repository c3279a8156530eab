/*
 * Adds late description answers to a run's report and gives each outcome its printed word.
 */
#include "upload/run_report.h"

void NoteDescription(RunReport* report, const std::string& dos_name, const std::string& text) {
  if (report == nullptr) return;
  for (UploadResult& upload : report->uploads) {
    // Every filed or held entry of that name gets the text; a duplicate's entry keeps its own.
    if (upload.dos_name == dos_name &&
        (upload.outcome == UploadOutcome::kFiled || upload.outcome == UploadOutcome::kHeld)) {
      upload.description = text;
    }
  }
}

std::string_view OutcomeName(UploadOutcome outcome) {
  switch (outcome) {
    case UploadOutcome::kFiled:
      return "filed";
    case UploadOutcome::kDuplicate:
      return "duplicate";
    case UploadOutcome::kHeld:
      return "held";
    case UploadOutcome::kLeft:
      return "left";
    case UploadOutcome::kDeleted:
      return "deleted";
  }
  // Reached only by a value outside the enumeration.
  return "left";
}
