/*
 * Gives CheckUpload a file in a fake file system, an archive reader whose answer is set by hand,
 * and a list of further checks, then looks at the one verdict left. The archive's own outcome
 * comes before the further checks, which matters when two verdicts are equally grave. Taken
 * together, the cases rank the verdicts: reject, hold, could not check, keep.
 */
#include "upload/upload_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/fake_archive_reader.h"
#include "tests/fakes/fake_file_system.h"

namespace {

// A further check with a fixed verdict, recording what it saw.
struct FixedCheck : UploadCheck {
  explicit FixedCheck(CheckVerdict verdict) : verdict(std::move(verdict)) {}
  CheckVerdict Check(const CheckSubject& subject) override {
    seen.push_back(subject.path);
    return verdict;
  }
  CheckVerdict verdict;
  std::vector<std::string> seen;
};

TEST(UploadCheckTest, TheGravestVerdictStandsTheFirstOfEqualOnes) {
  struct Case {
    std::string name;
    // The archive test's outcome supplies the first verdict: kPassed keeps and kFailed holds. In
    // AllKeep both verdicts are kKeep, so the archive's reason stands and "clean" is dropped.
    ArchiveTest test;
    std::vector<CheckVerdict> more;
    CheckVerdict expected;
  } cases[] = {
      {"AllKeep",
       ArchiveTest::kPassed,
       {{CheckExit::kKeep, "clean"}},
       {CheckExit::kKeep, "it passed its archive test"}},
      {"ScanRejects",
       ArchiveTest::kFailed,
       {{CheckExit::kReject, "a virus"}},
       {CheckExit::kReject, "a virus"}},
      {"HoldBeatsCouldNot",
       ArchiveTest::kFailed,
       {{CheckExit::kCouldNotCheck, "no scanner"}},
       {CheckExit::kHold, "it failed its archive test"}},
      {"CouldNotBeatsKeep",
       ArchiveTest::kPassed,
       {{CheckExit::kCouldNotCheck, "no scanner"}},
       {CheckExit::kCouldNotCheck, "no scanner"}},
      {"FirstOfEqual",
       ArchiveTest::kPassed,
       {{CheckExit::kHold, "a rule"}, {CheckExit::kHold, "the index"}},
       {CheckExit::kHold, "a rule"}},
  };
  for (const Case& c : cases) {
    FakeFileSystem fs;
    fs.AddDir("/up");
    fs.AddFile("/up/GAME.ZIP", "PK");
    FakeArchiveReader archives;
    archives.answers["/up/GAME.ZIP"] = ArchiveAnswered(true, false, "", c.test);
    std::vector<FixedCheck> checks;
    for (const CheckVerdict& verdict : c.more) checks.emplace_back(verdict);
    std::vector<UploadCheck*> more;
    // The addresses are taken in a second loop because emplace_back may move the vector's elements
    // as it grows, which would leave earlier pointers dangling.
    for (FixedCheck& check : checks) more.push_back(&check);
    const CheckResult result = CheckUpload(fs, archives, {}, "/up/GAME.ZIP", false, more);
    EXPECT_EQ(result.verdict.exit, c.expected.exit) << c.name;
    EXPECT_EQ(result.verdict.reason, c.expected.reason) << c.name;
    // A grave verdict does not cut the round short: in FirstOfEqual the second check is still
    // asked once, though the first already holds the file.
    for (const FixedCheck& check : checks) EXPECT_EQ(check.seen.size(), 1u) << c.name;
  }
}

// An archive past a limit is held as the door holds it, naming the limit; one the host
// cannot read could not be checked, and is no plain file.
TEST(UploadCheckTest, ABombIsHeldAndAnUnreadUploadCouldNotBeChecked) {
  FakeFileSystem fs;
  fs.AddDir("/up");
  fs.AddFile("/up/GAME.ZIP", "PK");
  FakeArchiveReader archives;
  archives.answers["/up/GAME.ZIP"] =
      ArchiveAnswered(true, false, "", ArchiveTest::kGaveUp, ArchiveLimit::kRatio);
  CheckResult result = CheckUpload(fs, archives, {}, "/up/GAME.ZIP", false, {});
  EXPECT_EQ(result.verdict.exit, CheckExit::kHold);
  EXPECT_EQ(result.verdict.reason,
            "it could not be tested: it unpacks to more than 1,000 times its size");
  ArchiveAnswer unread;
  unread.io_error = 161;
  // The same path now answers with a host error, so the file's presence in the fake file system
  // does not decide the verdict.
  archives.answers["/up/GAME.ZIP"] = unread;
  result = CheckUpload(fs, archives, {}, "/up/GAME.ZIP", false, {});
  EXPECT_EQ(result.verdict.exit, CheckExit::kCouldNotCheck);
  EXPECT_EQ(result.verdict.reason, "it cannot be read (DOS error 161)");
}

}  // namespace
