/*
 * Maps the 585-byte user record to UserRecord and back, and credits uploads in place. Decoding
 * keeps a full copy of the bytes beside the parsed fields, and encoding lays those fields over the
 * copy, so a change made in bytes under a parsed field is lost. AddUploadCredit skips both and
 * works on the raw bytes.
 */
#include "records/user_record.h"

#include <algorithm>

namespace {

constexpr int kUserFlagsAt = 513;
constexpr int kValidationElement = 14;

}  // namespace

UserRecord DecodeUserRecord(const uint8_t* in) {
  UserRecord r;
  std::copy(in, in + kUserRecordSize, r.bytes.begin());
  r.UserName = Str<255>::DecodeFrom(in);
  r.UploadKilobytes = Real6::DecodeFrom(in + kUploadKilobytesAt);
  r.UploadCount = static_cast<uint16_t>(in[kUploadCountAt] | in[kUploadCountAt + 1] << 8);
  std::copy(in + kUserFlagsAt, in + kUserFlagsAt + 3, r.UserFlags.begin());
  return r;
}

void EncodeUserRecord(const UserRecord& r, uint8_t* out) {
  // The copy must come first: written later, it would undo the fields.
  std::copy(r.bytes.begin(), r.bytes.end(), out);
  // Only the name's length byte and its characters belong to the name: the bytes after
  // them are other fields of the board's format.
  out[0] = static_cast<uint8_t>(r.UserName.size());
  for (int i = 0; i < r.UserName.size(); ++i) out[1 + i] = static_cast<uint8_t>(r.UserName[i]);
  r.UploadKilobytes.EncodeTo(out + kUploadKilobytesAt);
  out[kUploadCountAt] = static_cast<uint8_t>(r.UploadCount & 0xFF);
  out[kUploadCountAt + 1] = static_cast<uint8_t>(r.UploadCount >> 8);
  std::copy(r.UserFlags.begin(), r.UserFlags.end(), out + kUserFlagsAt);
}

void AddUploadCredit(uint8_t* record, int64_t kilobytes, int32_t files) {
  Real6 sum = Real6::DecodeFrom(record + kUploadKilobytesAt) + Real6FromInteger(kilobytes);
  sum.EncodeTo(record + kUploadKilobytesAt);
  // Unsigned arithmetic makes the wrap well defined: 65535 plus 2 files gives 1.
  const uint16_t count = static_cast<uint16_t>(
      (record[kUploadCountAt] | record[kUploadCountAt + 1] << 8) + static_cast<uint32_t>(files));
  record[kUploadCountAt] = static_cast<uint8_t>(count & 0xFF);
  record[kUploadCountAt + 1] = static_cast<uint8_t>(count >> 8);
}

bool HeldForValidation(const UserRecord& r) {
  // Element 14 is bit 6 of byte 1, since 14 / 8 is 1 and 14 % 8 is 6; the mask there is 0x40.
  return (r.UserFlags[kValidationElement / 8] >> (kValidationElement % 8)) & 1;
}
