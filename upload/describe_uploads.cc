#include "upload/describe_uploads.h"

#include <array>
#include <cstdint>
#include <string>

#include "door/input.h"
#include "door/output.h"
#include "upload/file_list_record.h"
#include "upload/text_helpers.h"

namespace {

constexpr int kAnswerLength = 78;

Str<78> AskDescription(Door& door, const Str<12>& file_name) {
  Str<255> answer;
  while (answer.empty()) {
    WriteLineToCaller(door, 0, 7, 0, "Enter the description for " + file_name.str());
    WriteToCaller(door, 0, 7, 0, "=>");
    answer = InputLine(door, "", 0, kAnswerLength);
    NewLine(door);
  }
  return answer;
}

}  // namespace

void DescribeUploads(Door& door, const CommandLine& line, UploadRun& run) {
  const Str<36> uploader = ProperName(run.caller.UserName.view());
  RecordFile database(door.dos, kFileListRecordSize);
  CheckIo(database.Open(line[2] + line[6]), kSiteDescribeOpen);
  std::array<uint8_t, kFileListRecordSize> bytes;
  // Wide, so a database of more than 32,767 records is rewritten at the right places.
  int64_t records_read = 0;
  while (!database.AtEnd()) {
    CheckIo(database.Read(bytes.data()), kSiteDescribeRead);
    ++records_read;
    FileListRecord record = DecodeFileListRecord(bytes.data());
    if (!(record.Uploader == uploader) || !(record.Description == "?")) continue;
    // Only the description changes: the bytes after the answer stay as they were read.
    record.Description.Assign(AskDescription(door, record.FileName).view());
    EncodeFileListRecord(record, bytes.data());
    CheckIo(database.Seek(records_read - 1), kSiteDescribeSeek);
    CheckIo(database.Write(bytes.data()), kSiteDescribeWrite);
  }
  CheckIo(database.Close(), kSiteDescribeClose);
}
