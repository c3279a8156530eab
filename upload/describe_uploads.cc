#include "upload/describe_uploads.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "door/input.h"
#include "door/output.h"
#include "platform/dos/record_file.h"
#include "records/file_list_record.h"
#include "upload/code_sites.h"
#include "upload/database_lock.h"
#include "upload/filing_fields.h"
#include "upload/text_helpers.h"

namespace {

constexpr int kAnswerLength = 78;

// The counted text at the offset holds exactly text: a test on the record's bytes, so
// the many records of other uploaders cost no decoding.
bool TextIs(const uint8_t* record, int offset, std::string_view text) {
  return record[offset] == text.size() &&
         std::equal(text.begin(), text.end(), record + offset + 1,
                    [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

// An answer of spaces only would store a blank description that is never asked again.
bool Blank(const Str<255>& answer) {
  return answer.view().find_first_not_of(' ') == std::string_view::npos;
}

Str<78> AskDescription(DoorIo& door, const Str<12>& file_name) {
  Str<255> answer;
  while (Blank(answer)) {
    WriteLineToCaller(door, "Enter the description for " + file_name.str());
    WriteToCaller(door, "=>");
    answer = InputLine(door, "", false, kAnswerLength);
    NewLine(door);
  }
  return answer;
}

// A record the caller is still to describe: the caller's, and reading "?".
bool Queried(const uint8_t* record, const Str<36>& uploader) {
  return TextIs(record, kUploaderAt, uploader.view()) && TextIs(record, kDescriptionAt, "?");
}

bool Names(const uint8_t* record, const Str<12>& file_name) {
  return TextIs(record, kFileNameAt, file_name.view());
}

using RecordBytes = std::array<uint8_t, kFileListRecordSize>;

// The number of the record to take the answer for file_name, asked at record `asked`,
// as the database is now (its lock held), and that record's bytes: the record asked
// while it still names the file, is the caller's and reads "?"; otherwise (the database
// was packed or the record changed meanwhile) the first such record of that name; -1
// when there is none.
int64_t RecordToDescribe(RecordFile& database, int64_t asked, const Str<12>& file_name,
                         const Str<36>& uploader, RecordBytes& bytes) {
  int error = database.ReadNow(asked, bytes.data());
  if (error != kDosReadPastEnd) CheckIo(error, kSiteDescribeReread);
  if (error == kDosOk && Names(bytes.data(), file_name) && Queried(bytes.data(), uploader)) {
    return asked;
  }
  // From the first record on, in blocks read now.
  error = database.ReadNow(0, bytes.data());
  for (int64_t record = 0; error == kDosOk; ++record) {
    if (Names(bytes.data(), file_name) && Queried(bytes.data(), uploader)) return record;
    error = database.Read(bytes.data());
  }
  if (error != kDosReadPastEnd) CheckIo(error, kSiteDescribeReread);
  return -1;
}

// The disk's unit of writing back: a power cut may leave some pages of a write and not
// others, and writes on different pages may land in any order unless flushed between.
constexpr uint64_t kPageBytes = 4096;

// The answer written into the record's description in two writes: its characters after
// the first, then the length byte with the first character. Until the second lands, the
// length is still 1 and the first character still "?", so a kill or a power cut between
// or within the writes leaves the record reading "?", to be asked for again. Where the
// answer's bytes lie on more than one page, the first write is flushed before the
// second. bytes: the record as read under the lock, the answer put in.
int WriteDescription(RecordFile& database, int64_t record, const RecordBytes& bytes) {
  const int length = bytes[kDescriptionAt];
  if (length > 1) {
    if (int error = database.WriteBytes(record, kDescriptionAt + 2,
                                        bytes.data() + kDescriptionAt + 2, length - 1)) {
      return error;
    }
    const uint64_t first = static_cast<uint64_t>(record) * kFileListRecordSize + kDescriptionAt;
    const uint64_t last = first + static_cast<uint64_t>(length);
    if (first / kPageBytes != last / kPageBytes) {
      if (int error = database.Sync()) return error;
    }
  }
  return database.WriteBytes(record, kDescriptionAt, bytes.data() + kDescriptionAt, 2);
}

}  // namespace

void DescribeUploads(DoorIo& door, Dos& dos, const DoorParameters& parameters, UploadRun& run) {
  const Str<36> uploader = ProperName(run.caller.UserName.view());
  RecordFile database(dos, kFileListRecordSize);
  CheckIo(database.Open(parameters.Database()), kSiteDescribeOpen);
  // Wide, so every record of a database of any size is rewritten at its own place.
  int64_t records_read = 0;
  for (;;) {
    // A block of records at a time; the first the caller is to describe ends it.
    const uint8_t* block;
    int64_t count;
    int error = database.ReadRecords(&block, &count);
    if (error == kDosReadPastEnd) break;
    CheckIo(error, kSiteDescribeRead);
    const uint8_t* read = nullptr;
    for (int64_t i = 0; i < count; ++i) {
      const uint8_t* record = block + i * kFileListRecordSize;
      if (Queried(record, uploader)) {
        read = record;
        records_read += i + 1;
        break;
      }
    }
    if (read == nullptr) {
      records_read += count;
      continue;
    }
    const Str<12> file_name = Str<12>::DecodeFrom(read + kFileNameAt);
    const Str<78> answer = AskDescription(door, file_name);

    // The caller may have typed for minutes: other nodes, the board or the sysop may
    // have changed the database meanwhile. The record is read again under the lock they
    // take, and only the description's bytes are written, so a download counted or a
    // flag set meanwhile stays; the rest of the field keeps the bytes it holds now.
    bool locked = false;
    CheckIo(LockDatabase(door, database, &locked), kSiteDescribeLock);
    if (!locked) break;  // a stop request ended the wait (and, here, the run)
    RecordBytes bytes;
    const int64_t target = RecordToDescribe(database, records_read - 1, file_name, uploader, bytes);
    if (target >= 0) {
      bytes[kDescriptionAt] = static_cast<uint8_t>(answer.size());
      std::copy(answer.view().begin(), answer.view().end(), bytes.begin() + kDescriptionAt + 1);
      CheckIo(WriteDescription(database, target, bytes), kSiteDescribeWrite);
    }
    CheckIo(database.Unlock(), kSiteDescribeUnlock);
    if (target >= 0) NoteDescription(run.report, file_name.str(), answer.str());
    if (target < 0) {
      CheckIo(run.sysop_log.WriteLine(UnwrittenDescriptionLine(file_name.view())),
              kSiteDescribeUnwrittenLine);
    }
    // The pass goes on after the record asked, in the database as it is now.
    CheckIo(database.Seek(records_read), kSiteDescribeRead);
  }
  CheckIo(database.Close(), kSiteDescribeClose);
}
