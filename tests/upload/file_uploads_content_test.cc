// The filing step with the board's content index: a match by content dealt with by the
// sysop's policy, its SYSOP.LOG line, the caller's line, the credit and the result; the
// upload's entry added with its record before the move, and never for one deleted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "records/real6.h"
#include "tests/fakes/fake_content_index.h"
#include "tests/support/board_tree.h"
#include "tests/support/door_fixture.h"
#include "upload/code_sites.h"
#include "upload/collection_filing.h"
#include "upload/file_uploads.h"

namespace fs = std::filesystem;
using testing::ElementsAre;

namespace {

// A test's uploads hold their own fingerprint as text: "KIND:SIZE/CRC,SIZE/CRC..." (the
// kind tells repacks of the same members apart); the hash is the text's own.
ContentIdentity IdentityOf(const std::string& bytes) {
  ContentIdentity out;
  out.size = bytes.size();
  const size_t hashed = std::hash<std::string>{}(bytes);
  for (size_t i = 0; i < out.hash.size(); ++i)
    out.hash[i] = static_cast<uint8_t>(hashed >> (i % 8 * 8));
  // The list ends at the first space: a test may pad the file after it.
  const size_t colon = bytes.find(':');
  if (colon != std::string::npos) {
    std::istringstream list(bytes.substr(colon + 1, bytes.find(' ', colon) - colon - 1));
    std::string item;
    while (std::getline(list, item, ',')) {
      const size_t slash = item.find('/');
      out.members.push_back({std::stoull(item.substr(0, slash)),
                             static_cast<uint32_t>(std::stoul(item.substr(slash + 1)))});
    }
  }
  std::sort(out.members.begin(), out.members.end());
  out.is_archive = !out.members.empty();
  return out;
}

bool TestIdentity(const std::string& host_path, const ArchiveFindings*, ContentIdentity& out,
                  std::string& error) {
  const std::string bytes = ReadFileBytes(host_path);
  if (bytes == "unreadable") {
    error = "cannot be read";
    return false;
  }
  out = IdentityOf(bytes);
  return true;
}

constexpr const char* kOldZip = "zip:1000/1,40000/2,59000/3";

class ContentFilingTest : public testing::Test {
 protected:
  ContentFilingTest() {
    EXPECT_EQ(t.dos.ChangeDir(tree.root.string()), kDosOk);
    t.GoRemote();
    files2 = tree.root / "files2";
    fs::create_directory(files2);
    OnTheBoard(files2, "OLD.ZIP", kOldZip);
    checks.content.index = &index;
    checks.content.identify = TestIdentity;
  }

  // A file of the board in area with its entry in the index.
  void OnTheBoard(const fs::path& area, const std::string& name, const std::string& bytes) {
    WriteFileBytes(area / name, bytes);
    const ContentIdentity identity = IdentityOf(bytes);
    index.entries.push_back({area.string(), name, identity.size, identity.hash, identity.members,
                             "Mary-ann O'brien", "04/01/92"});
  }

  void Run() {
    t.AnswerEveryPrompt();
    try {
      FileUploads(t.door, t.line_wait, t.archives, tree.Parameters(), checks, &report);
    } catch (const RuntimeError& failure) {
      ADD_FAILURE() << RuntimeErrorReport(failure);
    }
  }

  std::vector<std::string> NewLogLines() {
    std::vector<std::string> lines = tree.SysopLogLines();
    lines.erase(lines.begin());
    return lines;
  }

  bool Added(const std::string& name) const {
    const std::string area = (tree.files).string();
    for (const ContentEntry& entry : index.entries)
      if (entry.dos_name == name && entry.area + "/" == area + "/") return true;
    return false;
  }

  BoardTree tree{{{"SYSOP"}, {"JOHN SMITH", false, 10, 4}}};
  RealFileSystem host_files;
  DoorFixture t{host_files};
  FakeContentIndex index;
  UploadChecks checks;
  RunReport report;
  fs::path files2;
};

TEST_F(ContentFilingTest, ARenamedCopyIsDeletedAsADuplicateAndNeverAdded) {
  WriteFileBytes(tree.upload / "COPY.ZIP", kOldZip);
  Run();
  EXPECT_FALSE(fs::exists(tree.upload / "COPY.ZIP"));
  EXPECT_TRUE(tree.ReadDatabase().empty());
  EXPECT_THAT(NewLogLines(),
              ElementsAre(" - Tamberlo uploaded a duplicate COPY.ZIP: it has the content of "
                          "FILES2\\OLD.ZIP, uploaded by Mary-ann O'brien on 04/01/92"));
  EXPECT_FALSE(Added("COPY.ZIP"));
  EXPECT_NE(t.line.sent.find("COPY.ZIP is on the board already as FILES2\\OLD.ZIP: not filed.\r\n"),
            std::string::npos)
      << t.line.sent;
  ASSERT_EQ(report.uploads.size(), 1u);
  EXPECT_EQ(report.uploads[0].outcome, UploadOutcome::kDuplicate);
  EXPECT_EQ(report.uploads[0].match.kind, "same_bytes");
  EXPECT_EQ(report.uploads[0].match.of, "FILES2\\OLD.ZIP");
  EXPECT_EQ(tree.ReadUser(1).UploadCount, 4);
}

TEST_F(ContentFilingTest, ARepackIsHeldUncreditedAndItsEntryAddedWithItsRecord) {
  WriteFileBytes(tree.upload / "REPACK.ARJ", "arj:1000/1,40000/2,59000/3");
  WriteFileBytes(tree.upload / "NEW.TXT", std::string(2048, 'n'));
  Run();
  const std::vector<FileListRecord> records = tree.ReadDatabase();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].FileName, "NEW.TXT");
  EXPECT_EQ(records[1].FileName, "REPACK.ARJ");
  EXPECT_EQ(records[1].FileFlags, 0x03);  // held for the sysop
  EXPECT_TRUE(fs::exists(tree.files / "REPACK.ARJ"));
  EXPECT_THAT(
      NewLogLines(),
      ElementsAre(" - Tamberlo uploaded \"NEW.TXT\" = 2K",
                  " - Tamberlo uploaded \"REPACK.ARJ\" = 0K",
                  " - Tamberlo held \"REPACK.ARJ\": its members are all in FILES2\\OLD.ZIP, "
                  "uploaded by Mary-ann O'brien on 04/01/92",
                  " - Totaling 2 files in 2 Kbytes - finished 10:15 am"));
  EXPECT_TRUE(Added("REPACK.ARJ"));
  EXPECT_TRUE(Added("NEW.TXT"));
  // The archive test reads the members for the fingerprint too: one read of each upload.
  ASSERT_EQ(t.archives.asked.size(), 2u);
  EXPECT_TRUE(t.archives.asked[0].question.members);
  // Each step: begun, its own place dropped, looked up, added, committed.
  const std::vector<std::string>& calls = index.calls;
  const auto add =
      std::find(calls.begin(), calls.end(), "Add " + tree.files.string() + " REPACK.ARJ");
  ASSERT_NE(add, calls.end());
  EXPECT_EQ(*(add + 1), "Commit");
  EXPECT_FALSE(index.in_transaction);
  // Credited for the new file only.
  const UserRecord caller = tree.ReadUser(1);
  EXPECT_EQ(caller.UploadCount, 5);
  EXPECT_EQ(RoundReal6(caller.UploadKilobytes), 12);
  EXPECT_NE(t.line.sent.find("REPACK.ARJ is on the board already as FILES2\\OLD.ZIP: held for the "
                             "sysop.\r\n"),
            std::string::npos);
  EXPECT_EQ(report.uploads[1].outcome, UploadOutcome::kHeld);
  EXPECT_EQ(report.credit_files, 1);
  EXPECT_EQ(report.credit_kilobytes, 2);
}

struct PartialCase {
  const char* name;
  PartialCredit credit;
  int64_t kilobytes;  // credited of the 10K upload
};

class PartialCredits : public ContentFilingTest, public testing::WithParamInterface<PartialCase> {};

TEST_P(PartialCredits, AreFiledLoggedAndCreditedAsConfigured) {
  checks.config.credit.partial = GetParam().credit;
  // 40,000 bytes known, 10,000 new: 20% new.
  std::string bytes = "zip:40000/2,10000/9";
  bytes += std::string(10 * 1024 - bytes.size(), ' ');
  WriteFileBytes(tree.upload / "MORE.ZIP", bytes);
  Run();
  ASSERT_EQ(tree.ReadDatabase().size(), 1u);
  EXPECT_EQ(tree.ReadDatabase()[0].FileFlags, 0x01);
  EXPECT_THAT(
      NewLogLines(),
      ElementsAre(" - Tamberlo uploaded \"MORE.ZIP\" = 10K",
                  " - Tamberlo filed \"MORE.ZIP\": 20% of it is new, some of the rest is in "
                  "FILES2\\OLD.ZIP, uploaded by Mary-ann O'brien on 04/01/92",
                  " - Totaling 1 files in 10 Kbytes - finished 10:15 am"));
  const UserRecord caller = tree.ReadUser(1);
  EXPECT_EQ(caller.UploadCount, 5);
  EXPECT_EQ(RoundReal6(caller.UploadKilobytes), 10 + GetParam().kilobytes);
  EXPECT_EQ(report.uploads[0].match.kind, "partial");
  EXPECT_EQ(report.uploads[0].match.new_percent, 20);
  EXPECT_TRUE(Added("MORE.ZIP"));
}

const PartialCase kPartialCases[] = {
    {"WholeByDefault", PartialCredit::kWhole, 10},
    {"TheNewShare", PartialCredit::kNew, 2},
};
INSTANTIATE_TEST_SUITE_P(Cases, PartialCredits, testing::ValuesIn(kPartialCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContentFilingTest, TheUploadsOwnEntryFromAnEndedRunIsNoDuplicate) {
  // A run added FOO.ZIP's entry and wrote its record, then ended before the move.
  WriteFileBytes(tree.upload / "FOO.ZIP", "zip:777/7");
  const ContentIdentity identity = IdentityOf("zip:777/7");
  index.entries.push_back({tree.files.string(), "FOO.ZIP", identity.size, identity.hash,
                           identity.members, "John Smith", "04/05/92"});
  Run();
  EXPECT_TRUE(fs::exists(tree.files / "FOO.ZIP"));
  ASSERT_EQ(tree.ReadDatabase().size(), 1u);
  EXPECT_EQ(report.uploads[0].outcome, UploadOutcome::kFiled);
  EXPECT_EQ(report.uploads[0].match.kind, "");
  EXPECT_EQ(std::count_if(index.entries.begin(), index.entries.end(),
                          [](const ContentEntry& e) { return e.dos_name == "FOO.ZIP"; }),
            1);
}

TEST_F(ContentFilingTest, AMoveByLinkEndedBeforeItsUnlinkGetsItsEntryFromTheRerun) {
  WriteFileBytes(tree.upload / "LINKED.ZIP", "zip:4096/4");
  fs::create_hard_link(tree.upload / "LINKED.ZIP", tree.files / "LINKED.ZIP");
  Run();
  EXPECT_FALSE(fs::exists(tree.upload / "LINKED.ZIP"));
  EXPECT_EQ(tree.ReadDatabase().size(), 1u);
  EXPECT_TRUE(Added("LINKED.ZIP"));
  EXPECT_FALSE(index.in_transaction);
}

TEST_F(ContentFilingTest, AFileGoneFromItsAreaOrAllowedTwiceMatchesNothing) {
  fs::remove(files2 / "OLD.ZIP");
  OnTheBoard(tree.files, "README.TXT", "read me");
  checks.config.duplicates.allowed = {"readme.*"};
  WriteFileBytes(tree.upload / "COPY.ZIP", kOldZip);
  WriteFileBytes(tree.upload / "README.DOC", "read me");
  Run();
  EXPECT_EQ(tree.ReadDatabase().size(), 2u);
  for (const UploadResult& upload : report.uploads) {
    EXPECT_EQ(upload.outcome, UploadOutcome::kFiled) << upload.dos_name;
    EXPECT_EQ(upload.match.kind, "") << upload.dos_name;
  }
}

TEST_F(ContentFilingTest, AFileOnTheBoardInAnotherCaseStillCounts) {
  fs::rename(files2 / "OLD.ZIP", files2 / "old.zip");
  WriteFileBytes(tree.upload / "COPY.ZIP", kOldZip);
  Run();
  EXPECT_EQ(report.uploads[0].outcome, UploadOutcome::kDuplicate);
}

struct FailureCase {
  const char* name;
  IndexStatus FakeContentIndex::*status;
  IndexStatus value;
  int error;
  bool moved;  // the failure came after the move
};

class IndexFailures : public ContentFilingTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(IndexFailures, EndTheRun) {
  index.*GetParam().status = GetParam().value;
  WriteFileBytes(tree.upload / "NEW.ZIP", "zip:5/5");
  t.AnswerEveryPrompt();
  EXPECT_TRUE(EndsWithRuntimeError(
      [&] { FileUploads(t.door, t.line_wait, t.archives, tree.Parameters(), checks, &report); },
      GetParam().error, kSiteContentIndex));
  // Before the move the upload is still to be filed by a run again (its record, when
  // written, is taken over); after it, the file is filed and only its entry is missing.
  EXPECT_NE(fs::exists(tree.upload / "NEW.ZIP"), GetParam().moved);
  EXPECT_EQ(fs::exists(tree.files / "NEW.ZIP"), GetParam().moved);
  EXPECT_FALSE(index.in_transaction);
}

const FailureCase kFailureCases[] = {
    {"BusyAtItsBegin", &FakeContentIndex::begin_status, IndexStatus::kBusy, kDosLockViolation,
     false},
    {"AWriteFails", &FakeContentIndex::write_status, IndexStatus::kIoError, kDosWriteFault, false},
    {"TheCommitFails", &FakeContentIndex::commit_status, IndexStatus::kIoError, kDosWriteFault,
     true},
};
INSTANTIATE_TEST_SUITE_P(Cases, IndexFailures, testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContentFilingTest, ADamagedIndexIsRebuiltAndUsed) {
  index.begin_status = IndexStatus::kDamaged;
  int rebuilt = 0;
  checks.content.rebuild = [&] {
    ++rebuilt;
    index.begin_status = IndexStatus::kOk;
    return IndexStatus::kOk;
  };
  WriteFileBytes(tree.upload / "COPY.ZIP", kOldZip);
  Run();
  EXPECT_EQ(rebuilt, 1);
  EXPECT_EQ(report.uploads[0].outcome, UploadOutcome::kDuplicate);
}

TEST_F(ContentFilingTest, ADamagedIndexNotRebuiltEndsTheRunOrIsNotUsed) {
  index.begin_status = IndexStatus::kDamaged;
  checks.content.rebuild = [] { return IndexStatus::kIoError; };
  WriteFileBytes(tree.upload / "COPY.ZIP", kOldZip);
  t.AnswerEveryPrompt();
  EXPECT_TRUE(EndsWithRuntimeError(
      [&] { FileUploads(t.door, t.line_wait, t.archives, tree.Parameters(), checks, &report); },
      kDosWriteFault, kSiteContentIndex));
  EXPECT_TRUE(fs::exists(tree.upload / "COPY.ZIP"));
  // Where it may not be made again, it is not used: nothing is matched.
  checks.content.rebuild = nullptr;
  report = {};
  Run();
  EXPECT_EQ(report.uploads[0].outcome, UploadOutcome::kFiled);
  EXPECT_EQ(report.uploads[0].match.kind, "");
}

TEST_F(ContentFilingTest, AnUploadThatCannotBeReadEndsTheRunUnfiled) {
  WriteFileBytes(tree.upload / "BAD.ZIP", "unreadable");
  t.AnswerEveryPrompt();
  EXPECT_TRUE(EndsWithRuntimeError(
      [&] { FileUploads(t.door, t.line_wait, t.archives, tree.Parameters(), checks, &report); },
      kDosReadFault, kSiteContentRead));
  EXPECT_TRUE(fs::exists(tree.upload / "BAD.ZIP"));
  EXPECT_TRUE(tree.ReadDatabase().empty());
}

// tamberlo-file files through the same step: a collection's copy of a file on the board is
// deleted as the caller's would be, and a dry run keeps nothing of its lookups.
TEST_F(ContentFilingTest, ACollectionGetsTheSameStep) {
  WriteFileBytes(tree.upload / "COPY.ZIP", kOldZip);
  WriteFileBytes(tree.upload / "REPACK.ARJ", "arj:1000/1,40000/2,59000/3");
  CollectionFiling filing;
  filing.dry_run = true;
  RunReport dry;
  FileCollection(t.door, t.line_wait, t.archives, tree.Parameters(), dry, filing, checks);
  ASSERT_EQ(dry.uploads.size(), 2u);
  EXPECT_EQ(dry.uploads[0].outcome, UploadOutcome::kDuplicate);
  EXPECT_EQ(dry.uploads[1].outcome, UploadOutcome::kHeld);
  EXPECT_EQ(index.entries.size(), 1u);
  EXPECT_TRUE(fs::exists(tree.upload / "COPY.ZIP"));

  filing.dry_run = false;
  RunReport filed;
  FileCollection(t.door, t.line_wait, t.archives, tree.Parameters(), filed, filing, checks);
  EXPECT_FALSE(fs::exists(tree.upload / "COPY.ZIP"));
  ASSERT_EQ(tree.ReadDatabase().size(), 1u);
  EXPECT_EQ(tree.ReadDatabase()[0].FileFlags, 0x03);
  EXPECT_EQ(filed.uploads[1].match.kind, "same_members");
  EXPECT_TRUE(Added("REPACK.ARJ"));
  EXPECT_EQ(t.line.sent.find("on the board already"), std::string::npos);
}

}  // namespace
