// Record decoding on arbitrary bytes: a file-list record, a user record and the 6-byte
// reals in it. Decoding never reads past the record; re-encoding gives back the bytes it
// was decoded from wherever the format carries bytes through; the crediting arithmetic
// on any stored value neither crashes nor loses a whole number it can hold.
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

#include "fuzz_check.h"
#include "records/file_list_record.h"
#include "records/real6.h"
#include "records/user_record.h"

namespace {

// A counted text whose length byte is within its capacity decodes to itself.
bool LengthsFit(const uint8_t* record) {
  return record[0] <= 12 && record[13] <= 78 && record[97] <= 36 && record[134] <= 8;
}

void CheckFileListRecord(const uint8_t* bytes) {
  FileListRecord record = DecodeFileListRecord(bytes);
  FUZZ_CHECK(record.FileName.size() <= 12 && record.Description.size() <= 78);
  FUZZ_CHECK(record.Uploader.size() <= 36 && record.UploadDate.size() <= 8);
  std::array<uint8_t, kFileListRecordSize> again{};
  EncodeFileListRecord(record, again.data());
  if (LengthsFit(bytes)) FUZZ_CHECK(std::memcmp(again.data(), bytes, again.size()) == 0);
  FileListRecord twice = DecodeFileListRecord(again.data());
  std::array<uint8_t, kFileListRecordSize> thrice{};
  EncodeFileListRecord(twice, thrice.data());
  FUZZ_CHECK(again == thrice);
}

void CheckUserRecord(const uint8_t* bytes, uint16_t files, int32_t kilobytes) {
  UserRecord record = DecodeUserRecord(bytes);
  std::array<uint8_t, kUserRecordSize> again{};
  EncodeUserRecord(record, again.data());
  FUZZ_CHECK(std::memcmp(again.data(), bytes, again.size()) == 0);
  (void)HeldForValidation(record);

  // Crediting changes the two counters and nothing else.
  record.UploadKilobytes = record.UploadKilobytes + Real6FromInteger(kilobytes);
  record.UploadCount = static_cast<uint16_t>(record.UploadCount + files);
  EncodeUserRecord(record, again.data());
  for (int i = 0; i < kUserRecordSize; ++i) {
    bool counter = (i >= 452 && i < 458) || i == 474 || i == 475;
    if (!counter) FUZZ_CHECK(again[i] == bytes[i]);
  }
}

void CheckReal6(const uint8_t* bytes, int32_t whole) {
  Real6 stored = Real6::DecodeFrom(bytes);
  std::array<uint8_t, 6> again{};
  stored.EncodeTo(again.data());
  FUZZ_CHECK(std::memcmp(again.data(), bytes, 6) == 0);
  (void)RoundReal6(stored);
  (void)(stored + stored);
  Real6 sum = stored + Real6FromInteger(whole);
  (void)RoundReal6(sum);
  FUZZ_CHECK(RoundReal6(Real6FromInteger(whole)) == whole);
  // A stored whole number below 2^39 adds exactly.
  int64_t value = RoundReal6(stored);
  if (Real6FromInteger(value) == stored && value > -(int64_t{1} << 38) &&
      value < (int64_t{1} << 38)) {
    FUZZ_CHECK(RoundReal6(sum) == value + whole);
  }
}

}  // namespace

// Input: two bytes of uploaded files, four of kilobytes, then the bytes of one user
// record; its first 147 bytes are also read as a file-list record and its first 6 as a
// real. Short inputs are padded with zeros.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  uint16_t files = static_cast<uint16_t>(in.Byte() | in.Byte() << 8);
  uint32_t kilobytes = 0;
  for (int i = 0; i < 4; ++i) kilobytes = kilobytes << 8 | in.Byte();
  std::array<uint8_t, kUserRecordSize> record{};
  std::string_view bytes = in.Bytes(record.size());
  std::memcpy(record.data(), bytes.data(), bytes.size());

  CheckFileListRecord(record.data());
  CheckUserRecord(record.data(), files, static_cast<int32_t>(kilobytes));
  CheckReal6(record.data(), static_cast<int32_t>(kilobytes));
  return 0;
}
