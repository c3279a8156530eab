#include "records/user_record.h"

#include <algorithm>

namespace {

constexpr int kUploadKilobytesAt = 452;
constexpr int kUploadCountAt = 474;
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

bool HeldForValidation(const UserRecord& r) {
  return (r.UserFlags[kValidationElement / 8] >> (kValidationElement % 8)) & 1;
}
