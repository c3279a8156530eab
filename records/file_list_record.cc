/*
 * Converts between the 147 raw bytes of a record and FileListRecord, field by field at the
 * header's fixed offsets. The two directions mirror each other, so a field changed in one must
 * change in the other. Neither checks a length: the caller supplies room for a whole record.
 */
#include "records/file_list_record.h"

namespace {

uint16_t Get16(const uint8_t* in, int at) {
  // The shift binds tighter than the or: bytes 0x34 0x12 give 0x1234.
  return static_cast<uint16_t>(in[at] | in[at + 1] << 8);
}

void Put16(uint8_t* out, int at, uint16_t value) {
  out[at] = static_cast<uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

FileListRecord DecodeFileListRecord(const uint8_t* in) {
  FileListRecord r;
  r.FileName = Str<12>::DecodeFrom(in + kFileNameAt);
  r.Description = Str<78>::DecodeFrom(in + kDescriptionAt);
  r.Tally = Get16(in, kTallyAt);
  r.Reserved = in[kReservedAt];
  r.SizeBlocks = Get16(in, kSizeBlocksAt);
  r.Uploader = Str<36>::DecodeFrom(in + kUploaderAt);
  r.UploadDate = Str<8>::DecodeFrom(in + kUploadDateAt);
  // The 16 bits are taken as signed, so 0xFFFF reads as -1; the encoder's cast back to uint16_t
  // restores the same bytes.
  r.UploadDay = static_cast<int16_t>(Get16(in, kUploadDayAt));
  r.FileFlags = in[kFileFlagsAt];
  r.Spare = in[kSpareAt];
  return r;
}

void EncodeFileListRecord(const FileListRecord& r, uint8_t* out) {
  r.FileName.EncodeTo(out + kFileNameAt);
  r.Description.EncodeTo(out + kDescriptionAt);
  Put16(out, kTallyAt, r.Tally);
  out[kReservedAt] = r.Reserved;
  Put16(out, kSizeBlocksAt, r.SizeBlocks);
  r.Uploader.EncodeTo(out + kUploaderAt);
  r.UploadDate.EncodeTo(out + kUploadDateAt);
  Put16(out, kUploadDayAt, static_cast<uint16_t>(r.UploadDay));
  out[kFileFlagsAt] = r.FileFlags;
  out[kSpareAt] = r.Spare;
}
