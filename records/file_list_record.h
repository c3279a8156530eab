// A record of the file area's file-list database: 147 bytes, no header, numbers
// little-endian. Counted texts occupy capacity + 1 bytes.
#pragma once

#include <cstdint>

#include "base/str.h"

constexpr int kFileListRecordSize = 147;

// Where each field lies in the record.
constexpr int kFileNameAt = 0;
constexpr int kDescriptionAt = 13;
constexpr int kTallyAt = 92;
constexpr int kReservedAt = 94;
constexpr int kSizeBlocksAt = 95;
constexpr int kUploaderAt = 97;
constexpr int kUploadDateAt = 134;
constexpr int kUploadDayAt = 143;
constexpr int kFileFlagsAt = 145;
constexpr int kSpareAt = 146;

// Elements of FileFlags (element n is bit n).
constexpr uint8_t kFileFlagBase = 0x01;  // element 0: set in every record of ours
constexpr uint8_t kFileFlagHeld = 0x02;  // element 1: the uploader awaits validation

struct FileListRecord {
  Str<12> FileName;         // offset 0
  Str<78> Description;      // offset 13
  uint16_t Tally = 0;       // offset 92
  uint8_t Reserved = 0;     // offset 94, never set by the filing run
  uint16_t SizeBlocks = 0;  // offset 95: 128-byte blocks
  Str<36> Uploader;         // offset 97
  Str<8> UploadDate;        // offset 134: MM/DD/YY
  int16_t UploadDay = 0;    // offset 143: days since 1 January 1985
  uint8_t FileFlags = 0;    // offset 145
  uint8_t Spare = 0;        // offset 146
};

FileListRecord DecodeFileListRecord(const uint8_t* in);
void EncodeFileListRecord(const FileListRecord& record, uint8_t* out);
