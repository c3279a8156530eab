// A caller's record in the board's user file USER.LST: 585 bytes, no header. Only the
// fields below are read or changed; every other byte is carried through as read.
#pragma once

#include <array>
#include <cstdint>

#include "base/str.h"
#include "records/real6.h"

constexpr int kUserRecordSize = 585;

// Where the upload counters lie in the record: the only bytes a credit changes.
constexpr int kUploadKilobytesAt = 452;  // Real6::kEncodedSize bytes
constexpr int kUploadCountAt = 474;      // 2 bytes

struct UserRecord {
  std::array<uint8_t, kUserRecordSize> bytes{};  // the record as read
  Str<255> UserName;                             // offset 0: length byte and characters
  Real6 UploadKilobytes;                         // offset 452
  uint16_t UploadCount = 0;                      // offset 474
  std::array<uint8_t, 3> UserFlags{};            // offset 513: elements 0 to 23
};

UserRecord DecodeUserRecord(const uint8_t* in);
// The bytes as read with the fields written over them at their offsets.
void EncodeUserRecord(const UserRecord& record, uint8_t* out);

// Adds a run's kilobytes and files to the counters of a record's bytes (the count
// wrapping at 16 bits); every other byte stays as it is.
void AddUploadCredit(uint8_t* record, int64_t kilobytes, int32_t files);

// Element 14 of UserFlags: the caller's uploads wait for the sysop's validation.
bool HeldForValidation(const UserRecord& record);
