#include "platform/dos/record_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// Opening another file closes the one open: a failure of that close is reported, not
// dropped, and nothing is open after it.
TEST_F(RecordFileTest, AFailedCloseOfTheFileBeforeIsReportedByTheNextOpen) {
  fs_.AddFile("/db/a.dat", "AAAA");
  fs_.AddFile("/db/b.dat", "BBBB");
  RecordFile file(dos_, kSize);
  ASSERT_EQ(file.Open("/db/a.dat"), kDosOk);
  fs_.fail_next["Close"] = EIO;
  EXPECT_EQ(file.Open("/db/b.dat"), kDosWriteFault);
  EXPECT_EQ(file.Close(), kDosFileNotOpen);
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
  // The end is asked once a lock: nobody else appends while it is held.
  EXPECT_EQ(fs_.Count("StatSize"), 1);
  ASSERT_EQ(file.Unlock(), kDosOk);
  EXPECT_EQ(fs_.Count("Unlock"), 1);
  ASSERT_EQ(file.Append(Record('D').data()), kDosOk);  // locks for itself again
  EXPECT_EQ(fs_.Count("Lock"), 2);
  EXPECT_EQ(fs_.Count("Unlock"), 2);
  EXPECT_EQ(fs_.Count("StatSize"), 2);
  EXPECT_EQ(fs_.Contents("/db/f.dat"), "AAAABBBBCCCCDDDD");
  EXPECT_EQ(file.Close(), kDosOk);
  EXPECT_EQ(file.Lock(), kDosFileNotOpen);
}

// Under a held lock the end is known from the append before; anything else done to the
// file in between (a write, the lock let go and taken again, a record's lock) has the
// next append ask the file system again.
struct ForgetCase {
  const char* name;
  std::function<void(RecordFile&)> between;
  const char* contents;
};

class RecordFileEndTest : public testing::TestWithParam<ForgetCase> {
 protected:
  FakeFileSystem fs_;
  Dos dos_{fs_};
};

TEST_P(RecordFileEndTest, AnyOtherWriteOrLockForgetsTheEnd) {
  fs_.AddFile("/db/f.dat", "AAAA");
  RecordFile file(dos_, kSize);
  ASSERT_EQ(file.Open("/db/F.DAT"), kDosOk);
  ASSERT_EQ(file.Lock(), kDosOk);
  ASSERT_EQ(file.Append(Record('B').data()), kDosOk);
  GetParam().between(file);
  ASSERT_EQ(file.Lock(), kDosOk);
  ASSERT_EQ(file.Append(Record('C').data()), kDosOk);
  EXPECT_EQ(fs_.Count("StatSize"), 2);
  EXPECT_EQ(fs_.Contents("/db/f.dat"), GetParam().contents);
  EXPECT_EQ(file.Unlock(), kDosOk);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RecordFileEndTest,
    testing::Values(ForgetCase{"AWrite",
                               [](RecordFile& f) {
                                 ASSERT_EQ(f.Seek(2), kDosOk);
                                 ASSERT_EQ(f.Write(Record('W').data()), kDosOk);
                               },
                               "AAAABBBBWWWWCCCC"},
                    ForgetCase{"APartWritten",
                               [](RecordFile& f) {
                                 const auto x = Record('X');
                                 ASSERT_EQ(f.WriteBytes(1, 0, x.data(), 2), kDosOk);
                               },
                               "AAAAXXBBCCCC"},
                    ForgetCase{"TheLockLetGoAndTakenAgain",
                               [](RecordFile& f) { ASSERT_EQ(f.Unlock(), kDosOk); },
                               "AAAABBBBCCCC"},
                    ForgetCase{"ARecordsLock",
                               [](RecordFile& f) {
                                 ASSERT_EQ(f.LockRecord(0), kDosOk);
                                 ASSERT_EQ(f.UnlockRecord(0), kDosOk);
                               },
                               "AAAABBBBCCCC"}),
    [](const testing::TestParamInfo<ForgetCase>& info) { return std::string(info.param.name); });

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

// The calls made of the file system from the given one on, without the opens' own.
std::vector<std::string> CallsFrom(const FakeFileSystem& fs, size_t first) {
  return {fs.calls.begin() + static_cast<std::ptrdiff_t>(first), fs.calls.end()};
}

// On a file system other machines may share, the size is asked under the lock, and the
// record reaches the file system before the lock goes.
TEST_F(RecordFileTest, OnASharedFileSystemAnAppendIsFlushedBeforeItsLockGoes) {
  fs_.local = false;
  fs_.AddFile("/db/f.dat", "AAAAxy");
  RecordFile file(dos_, kSize);
  ASSERT_EQ(file.Open("/db/f.dat"), kDosOk);  // handle 5
  size_t first = fs_.calls.size();
  ASSERT_EQ(file.Append(Record('B').data()), kDosOk);
  EXPECT_EQ(CallsFrom(fs_, first),
            (std::vector<std::string>{"Lock 5", "StatSize 5", "WriteAt 5", "Flush 5", "Unlock 5"}));
  // Under a lock held for several steps, once as it is released.
  ASSERT_EQ(file.Lock(), kDosOk);
  ASSERT_EQ(file.Append(Record('C').data()), kDosOk);
  ASSERT_EQ(file.WriteBytes(0, 1, reinterpret_cast<const uint8_t*>("zz"), 2), kDosOk);
  EXPECT_EQ(fs_.Count("Flush"), 1);
  ASSERT_EQ(file.Unlock(), kDosOk);
  EXPECT_EQ(fs_.Count("Flush"), 2);
  EXPECT_EQ(fs_.calls.back(), "Unlock 5");
  EXPECT_EQ(fs_.Contents("/db/f.dat"), "AzzABBBBCCCC");
  // On a local one the kernel shows every write at once: nothing to flush.
  fs_.local = true;
  ASSERT_EQ(file.Open("/db/f.dat"), kDosOk);
  ASSERT_EQ(file.Append(Record('D').data()), kDosOk);
  EXPECT_EQ(fs_.Count("Flush"), 2);
}

TEST_F(RecordFileTest, ARecordIsLockedReadAfreshAndWrittenInPart) {
  fs_.local = false;
  fs_.AddFile("/db/user.lst", "AAAABBBBCCCC");
  RecordFile file(dos_, kSize);
  ASSERT_EQ(file.Open("/db/user.lst"), kDosOk);  // handle 5
  std::array<uint8_t, kSize> record;
  ASSERT_EQ(file.Read(record.data()), kDosOk);  // reads ahead
  fs_.AddFile("/db/user.lst", "AAAAbbbbCCCC");  // another writer, meanwhile
  size_t first = fs_.calls.size();
  ASSERT_EQ(file.LockRecord(1), kDosOk);
  ASSERT_EQ(file.ReadNow(1, record.data()), kDosOk);
  EXPECT_EQ(record, Record('b'));
  ASSERT_EQ(file.WriteBytes(1, 2, reinterpret_cast<const uint8_t*>("X"), 1), kDosOk);
  ASSERT_EQ(file.UnlockRecord(1), kDosOk);
  EXPECT_EQ(CallsFrom(fs_, first),
            (std::vector<std::string>{"LockRange 5 4+4", "ReadFresh 5", "WriteAt 5", "Flush 5",
                                      "UnlockRange 5 4+4"}));
  EXPECT_EQ(fs_.Contents("/db/user.lst"), "AAAAbbXbCCCC");
  EXPECT_EQ(file.WriteBytes(1, 3, record.data(), 2), kDosAccessDenied);  // past the record
  EXPECT_EQ(file.LockRecord(-1), kDosReadPastEnd);
}

// A lock the kernel reports lost (NFS after a server restart) is an error, and nothing
// more is written: not the record, nor a cut of the file after a write that failed.
TEST_F(RecordFileTest, ALostLockWritesNothingMore) {
  struct Case {
    const char* failing;
    int error;  // the host's
    int dos_error;
  };
  for (const Case& c :
       {Case{"Lock", EACCES, kDosAccessDenied}, Case{"StatSize", EACCES, kDosAccessDenied},
        Case{"WriteAt", EACCES, kDosAccessDenied}, Case{"Flush", EACCES, kDosAccessDenied}}) {
    SCOPED_TRACE(c.failing);
    FakeFileSystem fs;
    fs.local = false;
    Dos dos(fs);
    fs.AddFile("/db/f.dat", "AAAAxy");
    RecordFile file(dos, kSize);
    ASSERT_EQ(file.Open("/db/f.dat"), kDosOk);
    fs.fail_next[c.failing] = c.error;
    EXPECT_EQ(file.Append(Record('B').data()), c.dos_error);
    EXPECT_EQ(fs.Count("Truncate"), 0);
    if (std::string_view(c.failing) != "Flush") {
      EXPECT_EQ(fs.Contents("/db/f.dat"), "AAAAxy");
      EXPECT_EQ(fs.Count("Flush"), 0);
    }
  }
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

TEST_F(RecordFileTest, ReadRecordsViewsTheRestOfTheBlockReadAndMovesPastIt) {
  fs_.AddFile("/db/f.dat", "AAAABBBBCCCC");
  RecordFile file(dos_, kSize);
  ASSERT_EQ(file.Open("/db/f.dat"), kDosOk);
  const uint8_t* view = nullptr;
  ASSERT_EQ(file.ReadView(&view), kDosOk);
  int64_t count = 0;
  ASSERT_EQ(file.ReadRecords(&view, &count), kDosOk);
  EXPECT_EQ(std::string(view, view + count * kSize), "BBBBCCCC");
  EXPECT_EQ(file.ReadRecords(&view, &count), kDosReadPastEnd);
  ASSERT_EQ(file.Seek(2), kDosOk);
  ASSERT_EQ(file.ReadRecords(&view, &count), kDosOk);
  EXPECT_EQ(std::string(view, view + count * kSize), "CCCC");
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
