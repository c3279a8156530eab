// The records near the database's end, by name, so that a file whose step ended after
// its record and before its move (a node killed between the two, on any node) takes that
// record over when a file of its name is filed, instead of getting a second one: read once
// at the start, then brought up to date under the lock with what other nodes appended.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

// How far back from the database's end at the start a record is looked for.
inline constexpr int kRecentRecords = 256;

struct RecentRecords {
  std::unordered_map<std::string, int64_t> last_of;  // name -> its last record's number
  int64_t read_to = 0;                               // records noted: those before it
  // Names recorded by other nodes since the start or since the run last asked for the
  // area to be read again: on a shared area, the files they may have moved in unseen.
  std::unordered_set<std::string> others;
};

struct UploadRun;

// Notes the names of the last kRecentRecords records, of every uploader; a DOS error when
// the database cannot be read.
[[nodiscard]] int ReadRecentRecords(UploadRun& run);
// Under the database's lock: notes the records appended since the last look (by other
// nodes), up to the end the file system gives under the lock.
[[nodiscard]] int CatchUpRecentRecords(UploadRun& run);
// The number of the last record noted of that name; -1 when none.
int64_t RecentRecordOf(const UploadRun& run, std::string_view name);
// This run's own record of the name, just written at number: passed over by the next
// look, not kept. Its file is moved in right after it, or the run ends, so a file of that
// name later in the run is a duplicate and takes no record over; keeping each would make
// a run's memory grow with every file it files.
void NoteRecentRecord(UploadRun& run, std::string_view name, int64_t number);
