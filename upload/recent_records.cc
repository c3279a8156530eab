#include "upload/recent_records.h"

#include <algorithm>
#include <array>
#include <string>

#include "upload/upload_run.h"

namespace {

// Notes records from run.recent.read_to up to end.
int NoteRecords(UploadRun& run, int64_t end, bool noting_others) {
  RecentRecords& recent = run.recent;
  if (recent.read_to >= end) return kDosOk;
  const uint8_t* bytes;
  // Fresh from the file: what was read ahead before may be older.
  std::array<uint8_t, kFileListRecordSize> first{};
  int error = run.database.ReadNow(recent.read_to, first.data());
  if (error == kDosReadPastEnd) return kDosOk;  // cut back meanwhile
  if (error != kDosOk) return error;
  bytes = first.data();
  for (int64_t at = recent.read_to;;) {
    std::string name = DecodeFileListRecord(bytes).FileName.str();
    if (noting_others) recent.others.insert(name);
    recent.last_of[std::move(name)] = at;
    recent.read_to = ++at;
    if (at >= end) return kDosOk;
    error = run.database.ReadView(&bytes);
    if (error == kDosReadPastEnd) return kDosOk;
    if (error != kDosOk) return error;
  }
}

}  // namespace

int ReadRecentRecords(UploadRun& run) {
  run.recent = {};
  int error;
  int64_t records = run.database.SizeInRecords(&error);
  if (error != kDosOk) return error;
  run.recent.read_to = std::max<int64_t>(0, records - kRecentRecords);
  return NoteRecords(run, records, false);
}

int CatchUpRecentRecords(UploadRun& run) {
  int error;
  int64_t records = run.database.RecordsUnderLock(&error);
  if (error != kDosOk) return error;
  // Fewer than were noted: the database was packed meanwhile, and the numbers noted
  // are not those of the records now.
  if (records < run.recent.read_to) {
    run.recent = {};
    run.recent.read_to = std::max<int64_t>(0, records - kRecentRecords);
  }
  return NoteRecords(run, records, true);
}

int64_t RecentRecordOf(const UploadRun& run, std::string_view name) {
  auto it = run.recent.last_of.find(std::string(name));
  return it == run.recent.last_of.end() ? -1 : it->second;
}

void NoteRecentRecord(UploadRun& run, std::string_view, int64_t number) {
  run.recent.read_to = std::max(run.recent.read_to, number + 1);
}
