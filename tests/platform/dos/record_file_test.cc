#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/dos/dos.h"
#include "records/file_list_record.h"
#include "tests/fakes/fake_file_system.h"

namespace {

constexpr int kSize = 4;

std::array<uint8_t, kSize> Record(char c) {
  std::array<uint8_t, kSize> record;
  record.fill(static_cast<uint8_t>(c));
  return record;
}

class RecordFileTest : public testing::Test {
 protected:
  FakeFileSystem fs_;
  Dos dos_{fs_};
};

TEST_F(RecordFileTest, ReadsAndWritesWholeRecords) {
  fs_.AddFile("/db/FILES.DAT", "AAAABBBBCC");  // a partial record at the end
  RecordFile file(dos_, kSize);
  ASSERT_EQ(file.Open("/DB/files.dat"), kDosOk);
  int error;
  EXPECT_EQ(file.SizeInRecords(&error), 2);
  std::array<uint8_t, kSize> record;
  ASSERT_EQ(file.Seek(1), kDosOk);
  ASSERT_EQ(file.Read(record.data()), kDosOk);
  EXPECT_EQ(record, Record('B'));
  EXPECT_TRUE(file.AtEnd());
  EXPECT_EQ(file.Read(record.data()), kDosReadPastEnd);
  ASSERT_EQ(file.Seek(0), kDosOk);
  ASSERT_EQ(file.Write(Record('Z').data()), kDosOk);
  EXPECT_FALSE(file.AtEnd());
  EXPECT_EQ(fs_.Contents("/db/FILES.DAT"), "ZZZZBBBBCC");
  EXPECT_EQ(file.Seek(-1), kDosReadPastEnd);
  EXPECT_EQ(file.Close(), kDosOk);
  EXPECT_EQ(file.Close(), kDosFileNotOpen);
  EXPECT_EQ(file.Read(record.data()), kDosFileNotOpen);
}

TEST_F(RecordFileTest, OpenNeverCreates) {
  fs_.AddDir("/db");
  RecordFile file(dos_, kSize);
  EXPECT_EQ(file.Open("/db/NONE.DAT"), kDosFileNotFound);
  EXPECT_EQ(file.Open("/nope/NONE.DAT"), kDosPathNotFound);
  EXPECT_FALSE(fs_.Exists("/db/NONE.DAT"));
  fs_.AddFile("/db/ro.dat");
  fs_.SetWritable("/db/ro.dat", false);
  EXPECT_EQ(file.Open("/db/RO.DAT"), kDosAccessDenied);
}

TEST_F(RecordFileTest, AppendGoesAfterWhatAnotherWriterAppended) {
  fs_.AddFile("/db/f.dat", "AAAA");
  RecordFile mine(dos_, kSize);
  RecordFile other(dos_, kSize);
  ASSERT_EQ(mine.Open("/db/F.DAT"), kDosOk);
  ASSERT_EQ(other.Open("/db/F.DAT"), kDosOk);
  int error;
  ASSERT_EQ(mine.Seek(mine.SizeInRecords(&error)), kDosOk);  // at the end, as the run does
  ASSERT_EQ(other.Append(Record('B').data()), kDosOk);
  ASSERT_EQ(mine.Append(Record('C').data()), kDosOk);
  ASSERT_EQ(other.Append(Record('D').data()), kDosOk);
  EXPECT_EQ(fs_.Contents("/db/f.dat"), "AAAABBBBCCCCDDDD");
  EXPECT_EQ(fs_.Count("Lock"), 3);
  EXPECT_EQ(fs_.Count("Unlock"), 3);
}

TEST_F(RecordFileTest, AppendUnderAHeldLockDoesNotLockAgain) {
  fs_.AddFile("/db/f.dat", "AAAA");
  RecordFile file(dos_, kSize);
  ASSERT_EQ(file.Open("/db/F.DAT"), kDosOk);
  ASSERT_EQ(file.Lock(), kDosOk);
  ASSERT_EQ(file.Append(Record('B').data()), kDosOk);
  ASSERT_EQ(file.Append(Record('C').data()), kDosOk);
  EXPECT_EQ(fs_.Count("Lock"), 1);
  EXPECT_EQ(fs_.Count("Unlock"), 0);  // held until unlocked
  ASSERT_EQ(file.Unlock(), kDosOk);
  EXPECT_EQ(fs_.Count("Unlock"), 1);
  ASSERT_EQ(file.Append(Record('D').data()), kDosOk);  // locks for itself again
  EXPECT_EQ(fs_.Count("Lock"), 2);
  EXPECT_EQ(fs_.Count("Unlock"), 2);
  EXPECT_EQ(fs_.Contents("/db/f.dat"), "AAAABBBBCCCCDDDD");
  EXPECT_EQ(file.Close(), kDosOk);
  EXPECT_EQ(file.Lock(), kDosFileNotOpen);
}

TEST_F(RecordFileTest, AppendKeepsWholeRecords) {
  fs_.AddFile("/db/f.dat", "AAAAxy");  // a partial record left by a failed writer
  RecordFile file(dos_, kSize);
  ASSERT_EQ(file.Open("/db/f.dat"), kDosOk);
  ASSERT_EQ(file.Append(Record('B').data()), kDosOk);
  EXPECT_EQ(fs_.Contents("/db/f.dat"), "AAAABBBB");
  fs_.capacity = fs_.Contents("/db/f.dat").size() + 2;  // room for half a record
  EXPECT_EQ(file.Append(Record('C').data()), kDosDiskFull);
  EXPECT_EQ(fs_.Contents("/db/f.dat"), "AAAABBBB");
}

// Records of a file-list record's size, each filled with the letter of its number mod 26.
std::string Letters(int records) {
  std::string bytes;
  for (int i = 0; i < records; ++i)
    bytes += std::string(kFileListRecordSize, static_cast<char>('a' + i % 26));
  return bytes;
}

TEST_F(RecordFileTest, ReadsAheadInBlocksAndAsksTheSizeOnlyPastThem) {
  fs_.AddFile("/db/big.dat", Letters(1000) + "part");
  RecordFile file(dos_, kFileListRecordSize);
  ASSERT_EQ(file.Open("/db/big.dat"), kDosOk);
  std::array<uint8_t, kFileListRecordSize> record;
  int read = 0;
  while (!file.AtEnd()) {
    ASSERT_EQ(file.Read(record.data()), kDosOk);
    ASSERT_EQ(record[0], 'a' + read % 26);
    ASSERT_EQ(record[146], 'a' + read % 26);
    ++read;
  }
  EXPECT_EQ(read, 1000);
  EXPECT_EQ(file.Read(record.data()), kDosReadPastEnd);
  // 64 KiB blocks of 445 records: three blocks and the read that finds the end.
  EXPECT_EQ(fs_.Count("ReadAt"), 4);
  EXPECT_LE(fs_.Count("Size"), 4);
}

TEST_F(RecordFileTest, ReadViewPointsAtTheRecordUntilTheNextCall) {
  fs_.AddFile("/db/f.dat", "AAAABBBB");
  RecordFile file(dos_, kSize);
  ASSERT_EQ(file.Open("/db/f.dat"), kDosOk);
  const uint8_t* view = nullptr;
  ASSERT_EQ(file.ReadView(&view), kDosOk);
  EXPECT_EQ(std::string(view, view + kSize), "AAAA");
  ASSERT_EQ(file.ReadView(&view), kDosOk);
  EXPECT_EQ(std::string(view, view + kSize), "BBBB");
  EXPECT_EQ(file.ReadView(&view), kDosReadPastEnd);
  ASSERT_EQ(file.Close(), kDosOk);
  EXPECT_EQ(file.ReadView(&view), kDosFileNotOpen);
}

TEST_F(RecordFileTest, AWriteMakesTheNextReadGoToTheFileAgain) {
  fs_.AddFile("/db/f.dat", "AAAABBBBCCCC");
  RecordFile mine(dos_, kSize);
  RecordFile other(dos_, kSize);
  ASSERT_EQ(mine.Open("/db/f.dat"), kDosOk);
  ASSERT_EQ(other.Open("/db/f.dat"), kDosOk);
  std::array<uint8_t, kSize> record;
  ASSERT_EQ(mine.Read(record.data()), kDosOk);  // reads all three ahead
  // Another node changes record 1 while this one waits, then this one writes record 0.
  ASSERT_EQ(other.Seek(1), kDosOk);
  ASSERT_EQ(other.Write(Record('X').data()), kDosOk);
  ASSERT_EQ(mine.Seek(0), kDosOk);
  ASSERT_EQ(mine.Write(Record('Z').data()), kDosOk);
  ASSERT_EQ(mine.Read(record.data()), kDosOk);
  EXPECT_EQ(record, Record('X'));
  ASSERT_EQ(mine.Seek(0), kDosOk);
  ASSERT_EQ(mine.Read(record.data()), kDosOk);
  EXPECT_EQ(record, Record('Z'));
  // An append as well.
  ASSERT_EQ(other.Seek(2), kDosOk);
  ASSERT_EQ(other.Write(Record('Y').data()), kDosOk);
  ASSERT_EQ(mine.Append(Record('D').data()), kDosOk);
  ASSERT_EQ(mine.Seek(2), kDosOk);
  ASSERT_EQ(mine.Read(record.data()), kDosOk);
  EXPECT_EQ(record, Record('Y'));
  EXPECT_EQ(fs_.Contents("/db/f.dat"), "ZZZZXXXXYYYYDDDD");
}

TEST_F(RecordFileTest, AtEndSeesRecordsAppendedByAnotherWriter) {
  fs_.AddFile("/db/f.dat", "AAAA");
  RecordFile mine(dos_, kSize);
  RecordFile other(dos_, kSize);
  ASSERT_EQ(mine.Open("/db/f.dat"), kDosOk);
  ASSERT_EQ(other.Open("/db/f.dat"), kDosOk);
  std::array<uint8_t, kSize> record;
  ASSERT_EQ(mine.Read(record.data()), kDosOk);
  EXPECT_TRUE(mine.AtEnd());
  ASSERT_EQ(other.Append(Record('B').data()), kDosOk);
  EXPECT_FALSE(mine.AtEnd());
  ASSERT_EQ(mine.Read(record.data()), kDosOk);
  EXPECT_EQ(record, Record('B'));
}

}  // namespace
