#include "upload/describe_uploads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "records/file_list_record.h"
#include "tests/support/case_name.h"
#include "tests/support/door_fixture.h"
#include "tests/support/sample_record.h"
#include "upload/code_sites.h"
#include "upload/text_helpers.h"

namespace {

using RecordBytes = std::array<uint8_t, kFileListRecordSize>;

FileListRecord Record(std::string_view name, std::string_view uploader,
                      std::string_view description, std::string_view date = "12/22/26") {
  return SampleRecord({.name = name,
                       .description = description,
                       .uploader = uploader,
                       .date = date,
                       .day = 15330,
                       .blocks = 10,
                       .tally = 4,
                       .reserved = 0xAB,
                       .flags = 0x01});
}

// The 0xEE filler survives behind each text, because encoding writes the length and the characters
// only. A pass that cleared the rest of a field would therefore fail the byte comparisons.
std::string Encoded(const FileListRecord& record) {
  RecordBytes bytes;
  bytes.fill(0xEE);  // bytes after the texts: carried as they are
  EncodeFileListRecord(record, bytes.data());
  return std::string(bytes.begin(), bytes.end());
}

std::string Prompt(std::string_view name) {
  return "Enter the description for " + std::string(name) + "\r\n=>";
}

// What the caller sees for one answer typed and ended with Enter: the echo, the line
// editor's line end and the pass's own.
std::string Answered(std::string_view typed) { return std::string(typed) + "\r\n\r\n"; }

struct DescribeUploadsTest : testing::Test {
  DoorFixture f;
  UploadRun run{f.dos};
  DoorParameters parameters;

  DescribeUploadsTest() {
    f.file_system.AddDir("/FILES");
    parameters.area_dir = "FILES\\";
    parameters.database_name = "FILES.DAT";
    run.caller.UserName = "JOHN SMITH";
    f.GoRemote();
  }
  void Database(const std::vector<FileListRecord>& records) {
    std::string bytes;
    for (const FileListRecord& r : records) bytes += Encoded(r);
    f.file_system.AddFile("/FILES/FILES.DAT", bytes);
  }
  std::string Contents() const { return f.file_system.Contents("/FILES/FILES.DAT"); }
  std::string RecordAt(int index) const {
    return Contents().substr(index * kFileListRecordSize, kFileListRecordSize);
  }
  void Describe() { DescribeUploads(f.door, f.dos, parameters, run); }
};

TEST_F(DescribeUploadsTest, CallersRecordsStillQueriedAreAskedInDatabaseOrder) {
  std::vector<FileListRecord> records = {
      Record("OLD.ZIP", "John Smith", "?", "11/30/26"),  // left by an earlier run
      Record("OTHER.ZIP", "Mary Jones", "?"),
      Record("LOGGED.ZIP", "John Smith", "From the transfer log"),
      Record("NOTQUITE.ZIP", "John Smith", "? "),
      Record("NEW.ZIP", "John Smith", "?"),
  };
  Database(records);
  f.CallerTypes("Old one\rNew one\r");
  Describe();
  EXPECT_EQ(f.line.sent,
            Prompt("OLD.ZIP") + Answered("Old one") + Prompt("NEW.ZIP") + Answered("New one"));

  FileListRecord old_described = records[0];
  old_described.Description.Assign("Old one");
  FileListRecord new_described = records[4];
  new_described.Description.Assign("New one");
  EXPECT_EQ(Contents(), Encoded(old_described) + Encoded(records[1]) + Encoded(records[2]) +
                            Encoded(records[3]) + Encoded(new_described));
}

// The description starts at offset 13 with its length byte, which goes from 1 to 2. The "?" at 14
// becomes a, the filler at 15 becomes b, and the bytes after that stay.
TEST_F(DescribeUploadsTest, OnlyTheDescriptionsCharactersChange) {
  Database({Record("NEW.ZIP", "John Smith", "?")});
  std::string before = RecordAt(0);
  f.CallerTypes("ab\r");
  Describe();
  std::string after = RecordAt(0);
  std::string expected = before;
  expected[13] = 2;
  expected[14] = 'a';
  expected[15] = 'b';  // the rest of the field as it was read
  EXPECT_EQ(after, expected);
}

TEST_F(DescribeUploadsTest, EmptyAnswerBringsThePromptAgain) {
  Database({Record("NEW.ZIP", "John Smith", "?")});
  f.CallerTypes("\r\rAt last\r");
  Describe();
  EXPECT_EQ(f.line.sent, Prompt("NEW.ZIP") + Answered("") + Prompt("NEW.ZIP") + Answered("") +
                             Prompt("NEW.ZIP") + Answered("At last"));
  EXPECT_EQ(DecodeFileListRecord(reinterpret_cast<const uint8_t*>(RecordAt(0).data())).Description,
            "At last");
}

TEST_F(DescribeUploadsTest, AnswersOfSpacesOnlyBringThePromptAgainOthersAreKeptAsTyped) {
  Database({Record("ONE.ZIP", "John Smith", "?"), Record("TWO.ZIP", "John Smith", "?")});
  f.CallerTypes(" \r   \r  padded  \r x\r");
  Describe();
  EXPECT_EQ(f.line.sent, Prompt("ONE.ZIP") + Answered(" ") + Prompt("ONE.ZIP") + Answered("   ") +
                             Prompt("ONE.ZIP") + Answered("  padded  ") + Prompt("TWO.ZIP") +
                             Answered(" x"));
  auto description = [&](int i) {
    return DecodeFileListRecord(reinterpret_cast<const uint8_t*>(RecordAt(i).data()))
        .Description.str();
  };
  EXPECT_EQ(description(0), "  padded  ");
  EXPECT_EQ(description(1), " x");
}

TEST_F(DescribeUploadsTest, CallerWithANameLongerThanTheUploaderFieldIsAskedToo) {
  run.caller.UserName = "BARTHOLOMEW MONTGOMERY FITZWILLIAM-SMYTHE III";
  Str<36> stored = ProperName(run.caller.UserName.view());  // as the filing run cut it
  ASSERT_EQ(stored, "Bartholomew Montgomery Fitzwilliam-s");
  Database({Record("LONG.ZIP", stored.view(), "?"),
            Record("FULL.ZIP", "Bartholomew Montgomery Fitzwilliam", "?")});
  f.CallerTypes("Mine\r");
  Describe();
  EXPECT_EQ(f.line.sent, Prompt("LONG.ZIP") + Answered("Mine"));
}

TEST_F(DescribeUploadsTest, UploaderMustMatchTheProperNameExactly) {
  Database({Record("A.ZIP", "JOHN SMITH", "?"), Record("B.ZIP", "John Smithson", "?"),
            Record("C.ZIP", "John  Smith", "?")});
  std::string before = Contents();
  Describe();
  EXPECT_EQ(f.line.sent, "");
  EXPECT_EQ(Contents(), before);
}

TEST_F(DescribeUploadsTest, CarrierLostAfterTheFirstAnswerLeavesItWritten) {
  std::vector<FileListRecord> records = {Record("ONE.ZIP", "John Smith", "?"),
                                         Record("TWO.ZIP", "John Smith", "?")};
  Database(records);
  f.CallerTypes("First\r");
  f.Later(2000, [this] { f.line.carrier = false; });
  EXPECT_EQ(EndCode([&] { Describe(); }), 1);
  EXPECT_EQ(f.line.sent, Prompt("ONE.ZIP") + Answered("First") + Prompt("TWO.ZIP"));
  FileListRecord described = records[0];
  described.Description.Assign("First");
  EXPECT_EQ(Contents(), Encoded(described) + Encoded(records[1]));
}

// No keys are queued, so the wait runs out and ends with 3, distinct from the 1 of a lost carrier.
// The record keeps its "?", which lets a later run ask again.
TEST_F(DescribeUploadsTest, SilenceForTheInactivityLimitEndsWithThree) {
  Database({Record("ONE.ZIP", "John Smith", "?")});
  f.clock.Set(14, 5, 0);
  f.SettleMarks();
  EXPECT_EQ(EndCode([&] { Describe(); }), 3);
  EXPECT_EQ(RecordAt(0), Encoded(Record("ONE.ZIP", "John Smith", "?")));
}

// The four stray bytes are too few for a record: they must be neither decoded nor cut off when the
// record before them is written.
TEST_F(DescribeUploadsTest, PartRecordAtTheEndIsLeftAlone) {
  Database({Record("ONE.ZIP", "John Smith", "?")});
  f.file_system.AddFile("/FILES/FILES.DAT", Contents() + "part");
  f.CallerTypes("x\r");
  Describe();
  EXPECT_EQ(Contents().substr(kFileListRecordSize), "part");
}

// A power cut while an answer is written: what the kernel had not yet put on the disk
// lands page by page, a 4 KiB page whole with every write made to it, the pages in any
// order, up to the last flush: any combination of the pages written since then lands.
constexpr uint64_t kPage = 4096;

// The database as a power cut right after `issued` writes of the run may leave it: one
// image for each combination of the pages not yet flushed.
std::vector<std::string> ImagesAfterACut(const std::string& before,
                                         const std::vector<FakeFileSystem::Written>& writes,
                                         size_t issued) {
  std::string durable = before;
  std::string cached = before;    // as the kernel holds it
  std::vector<uint64_t> pending;  // pages written since the last flush
  for (size_t i = 0; i < issued; ++i) {
    const FakeFileSystem::Written& w = writes[i];
    if (w.flush) {
      durable = cached;
      pending.clear();
      continue;
    }
    cached.replace(w.offset, w.data.size(), w.data);
    for (uint64_t page = w.offset / kPage; page <= (w.offset + w.data.size() - 1) / kPage; ++page) {
      if (std::find(pending.begin(), pending.end(), page) == pending.end()) pending.push_back(page);
    }
  }
  std::vector<std::string> images;
  for (uint32_t landed = 0; landed < (1u << pending.size()); ++landed) {
    std::string image = durable;
    for (size_t p = 0; p < pending.size(); ++p) {
      if ((landed >> p & 1) == 0) continue;
      const uint64_t at = pending[p] * kPage;
      image.replace(at, std::min<uint64_t>(kPage, image.size() - at), cached, at, kPage);
    }
    images.push_back(image);
  }
  return images;
}

struct TearCase {
  const char* name;
  int record;  // the record described; the ones before it are another caller's
};

class DescriptionTear : public DescribeUploadsTest, public testing::WithParamInterface<TearCase> {};

// A kill or a power cut between the writes of an answer leaves the record as it was
// ("?", so the caller's next run asks again) or with the whole answer, never a part.
TEST_P(DescriptionTear, LeavesTheRecordUndescribedOrDescribed) {
  std::vector<FileListRecord> records(GetParam().record, Record("OTHER.ZIP", "Mary Jones", "x"));
  records.push_back(Record("NEW.ZIP", "John Smith", "?"));
  Database(records);
  const std::string before = Contents();
  const std::string answer = "An answer longer than a page's part";
  f.CallerTypes(answer + "\r");
  f.file_system.written.clear();
  Describe();

  std::vector<FakeFileSystem::Written> writes;
  for (const FakeFileSystem::Written& w : f.file_system.written) {
    if (w.path == "/FILES/FILES.DAT") writes.push_back(w);
  }
  ASSERT_FALSE(writes.empty());
  for (size_t issued = 0; issued <= writes.size(); ++issued) {
    for (const std::string& image : ImagesAfterACut(before, writes, issued)) {
      const std::string record =
          image.substr(GetParam().record * kFileListRecordSize, kFileListRecordSize);
      const std::string description =
          DecodeFileListRecord(reinterpret_cast<const uint8_t*>(record.data())).Description.str();
      EXPECT_TRUE(description == "?" || (description == answer && issued == writes.size()))
          << "after " << issued << " of " << writes.size() << " writes: \"" << description << "\"";
    }
  }
  EXPECT_EQ(
      DecodeFileListRecord(reinterpret_cast<const uint8_t*>(RecordAt(GetParam().record).data()))
          .Description.str(),
      answer);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DescriptionTear,
    testing::Values(TearCase{"WithinOnePage", 0},
                    // Its length byte and first characters on one page, the rest on the next.
                    TearCase{"TextAcrossAPageBoundary", 167},
                    TearCase{"FieldAcrossAPageBoundaryTheAnswerBeforeIt", 83}),
    CaseName());

// The fixture makes the directory but no database, so the open fails; both the DOS error and the
// site reported with it are checked.
TEST_F(DescribeUploadsTest, MissingDatabaseEndsWithTheRuntimeError) {
  EXPECT_TRUE(EndsWithRuntimeError([&] { Describe(); }, kDosFileNotFound, kSiteDescribeOpen));
}

}  // namespace
