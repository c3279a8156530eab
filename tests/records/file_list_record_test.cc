/*
 * Checks the byte layout of the file list record from both sides: a sample record encoded and read
 * back at fixed offsets, raw bytes decoded into fields, and a full buffer taken through decode and
 * encode. Strings sit behind a length byte, and numbers are stored low byte first.
 */
#include "records/file_list_record.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/support/sample_record.h"

namespace {

using Bytes = std::array<uint8_t, kFileListRecordSize>;

std::string Text(const Bytes& b, int at) {
  return std::string(reinterpret_cast<const char*>(&b[at + 1]), b[at]);
}

TEST(FileListRecordTest, EncodesANewUploadFieldByField) {
  const FileListRecord r = SampleRecord();
  Bytes b{};
  // A nonzero fill, so the 0 expected at 94 must have been written by the encoder.
  b.fill(0xEE);
  EncodeFileListRecord(r, b.data());
  EXPECT_EQ(b[0], 7);
  EXPECT_EQ(Text(b, 0), "FOO.ZIP");
  EXPECT_EQ(b[13], 1);
  EXPECT_EQ(Text(b, 13), "?");
  EXPECT_EQ(b[92], 0);
  EXPECT_EQ(b[93], 0);
  EXPECT_EQ(b[94], 0);  // Reserved: the run leaves it 0
  EXPECT_EQ(b[95], 1);
  EXPECT_EQ(b[96], 0);
  EXPECT_EQ(Text(b, 97), "John Smith");
  EXPECT_EQ(Text(b, 134), "04/05/92");
  EXPECT_EQ(b[143], 2651 & 0xFF);
  EXPECT_EQ(b[144], 2651 >> 8);
  EXPECT_EQ(b[145], 0x01);
  EXPECT_EQ(b[146], 0);
}

TEST(FileListRecordTest, DecodeAndEncodeKeepEveryByte) {
  Bytes b{};
  for (int i = 0; i < kFileListRecordSize; ++i) b[i] = static_cast<uint8_t>(i * 13 + 5);
  // Lengths that fill each string's room up to the next field: 0 + 1 + 12 is 13, and 13 + 1 + 78
  // is 92.
  b[0] = 12;
  b[13] = 78;
  b[97] = 36;
  b[134] = 8;
  Bytes out{};
  EncodeFileListRecord(DecodeFileListRecord(b.data()), out.data());
  EXPECT_EQ(out, b);
}

TEST(FileListRecordTest, DecodesNumbersLittleEndian) {
  Bytes b{};
  b[92] = 0x02;
  b[93] = 0x01;
  b[94] = 0x7A;
  b[95] = 0xFF;
  b[96] = 0xFF;
  b[143] = 0xFF;
  b[144] = 0xFF;
  b[145] = 0x03;
  FileListRecord r = DecodeFileListRecord(b.data());
  EXPECT_EQ(r.Tally, 0x0102);
  EXPECT_EQ(r.Reserved, 0x7A);
  EXPECT_EQ(r.SizeBlocks, 65535);
  EXPECT_EQ(r.UploadDay, -1);
  EXPECT_EQ(r.FileFlags, kFileFlagBase | kFileFlagHeld);
}

}  // namespace
