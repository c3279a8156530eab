/*
 * Keeps a list of the caller's recently recorded file names, filled by one forward read of the
 * database's tail and used up one name at a time.
 */
#include "upload/recent_records.h"

#include <algorithm>

int ReadRecentRecords(UploadRun& run) {
  run.recent_names.clear();
  int error;
  int64_t records = run.database.SizeInRecords(&error);
  if (error != kDosOk) return error;
  // With 300 records the read covers 44 to 299; with 100 it starts at 0 and covers them all.
  if (int seek = run.database.Seek(std::max<int64_t>(0, records - kRecentRecords))) return seek;
  for (int64_t at = std::max<int64_t>(0, records - kRecentRecords); at < records; ++at) {
    const uint8_t* bytes;
    error = run.database.ReadView(&bytes);
    if (error == kDosReadPastEnd) break;  // cut back meanwhile
    if (error != kDosOk) return error;
    FileListRecord record = DecodeFileListRecord(bytes);
    if (record.Uploader == run.record.Uploader) run.recent_names.push_back(record.FileName);
  }
  return kDosOk;
}

bool TakeRecentRecord(UploadRun& run, std::string_view name) {
  auto it = std::find_if(run.recent_names.begin(), run.recent_names.end(),
                         [&](const Str<12>& recorded) { return recorded == name; });
  if (it == run.recent_names.end()) return false;
  // Only one entry goes, so a name recorded twice can be taken twice.
  run.recent_names.erase(it);
  return true;
}
