#include "upload/describe_uploads.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "door/input.h"
#include "door/output.h"
#include "records/file_list_record.h"
#include "upload/code_sites.h"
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

Str<78> AskDescription(Door& door, const Str<12>& file_name) {
  Str<255> answer;
  while (answer.empty()) {
    WriteLineToCaller(door, "Enter the description for " + file_name.str());
    WriteToCaller(door, "=>");
    answer = InputLine(door, "", false, kAnswerLength);
    NewLine(door);
  }
  return answer;
}

}  // namespace

void DescribeUploads(Door& door, const CommandLine& line, UploadRun& run) {
  const Str<36> uploader = ProperName(run.caller.UserName.view());
  RecordFile database(door.dos, kFileListRecordSize);
  CheckIo(database.Open(line[2] + line[6]), kSiteDescribeOpen);
  // Wide, so a database of more than 32,767 records is rewritten at the right places.
  int64_t records_read = 0;
  while (!database.AtEnd()) {
    const uint8_t* read;
    CheckIo(database.ReadView(&read), kSiteDescribeRead);
    ++records_read;
    if (!TextIs(read, kUploaderAt, uploader.view()) || !TextIs(read, kDescriptionAt, "?")) {
      continue;
    }
    std::array<uint8_t, kFileListRecordSize> bytes;
    std::copy(read, read + kFileListRecordSize, bytes.begin());
    const Str<78> answer = AskDescription(door, Str<12>::DecodeFrom(bytes.data() + kFileNameAt));
    // Only the description's length byte and characters change; every other byte goes
    // back as it was read, even a field the board's format would not hold.
    bytes[kDescriptionAt] = static_cast<uint8_t>(answer.size());
    std::copy(answer.view().begin(), answer.view().end(), bytes.begin() + kDescriptionAt + 1);
    CheckIo(database.Seek(records_read - 1), kSiteDescribeSeek);
    CheckIo(database.Write(bytes.data()), kSiteDescribeWrite);
  }
  CheckIo(database.Close(), kSiteDescribeClose);
}
