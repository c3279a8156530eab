/*
 * Checks the reader of archives that runs two outside programs, one listing and testing, one
 * unpacking to standard output, and turns their JSON, exit codes and output into an ArchiveAnswer.
 * The first half scripts the programs: each test queues process results in a fake runner, reads
 * once and compares both the answer and the requests recorded, so the number of runs counts as
 * much as the verdict. The second half runs the real programs through RealArchiveReader on
 * archives made on the spot, and is skipped where the tools are absent. Both halves work in a
 * temporary directory, which also shows whether files were left behind.
 */
#include "platform/archive/unar_reader.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/archive/archive_reader.h"
#include "platform/archive/crc32.h"
#include "platform/fs/real_file_system.h"
#include "tests/fakes/counting_process_runner.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_process_runner.h"
#include "tests/fakes/fake_stop_request.h"
#include "tests/support/arj_maker.h"
#include "tests/support/board_tree.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// These are both the programs the fake runner says are installed and the names expected in the
// requests, so the two uses must stay the same strings.
constexpr const char* kLister = "/usr/bin/lsar";
constexpr const char* kUnpacker = "/usr/bin/unar";
const std::string kDiz = "A maze game\r\n";

// The root's FILE_ID.DIZ is index 2, packed.
const std::string kListing = R"({"lsarFormatVersion": 2, "lsarContents": [
  {"XADFileName": "README", "XADIndex": 0, "lsarTestResult": "ok"},
  {"XADFileName": "SUB/FILE_ID.DIZ", "XADIndex": 1, "lsarTestResult": "ok"},
  {"XADFileName": "file_id.diz", "XADIndex": 2, "XADCompressionName": "Most",
   "lsarTestResult": "ok"},
  {"XADFileName": "FILE_ID.DIZ", "XADIndex": 3, "lsarTestResult": "ok"}
]})";

// Fills a result in field order: how the process ended, exit code, signal, output. The signal is 0
// because a process that exited was not killed by one; results for other endings are written out
// with exit code -1.
ProcessResult Exited(int code, std::string output = {}) {
  return {ProcessEnd::kExited, code, 0, std::move(output)};
}

// The archive is a real file, but its bytes are no valid ARJ: the scripted listing says what it
// holds, and the file matters only where the reader takes bytes from it directly.
class UnarReaderTest : public testing::Test {
 protected:
  // The text before the description is 17 bytes long, so a stored description starts at offset 17
  // and not at 0, where a mistaken offset could go unnoticed.
  UnarReaderTest() {
    runner.programs = {kLister, kUnpacker};
    archive = (temp.path / "GAME.ARJ").string();
    WriteFileBytes(archive, "ARJ header, then " + kDiz + " stored");
  }

  // The question's first two fields ask for the description and for the test. Each call makes a
  // new reader, while the runner and its recorded requests carry over, so a test that reads in
  // rounds must reset the runner itself.
  ArchiveAnswer Read(ArchiveQuestion question = {true, true}, UnarSetup setup = {}) {
    return UnarReader(runner, setup).Read(archive, question);
  }
  // The programs in the order they were run, for tests that care about which ran and not about
  // their arguments.
  std::vector<std::string> Programs() const {
    std::vector<std::string> programs;
    for (const ProcessRequest& request : runner.requests) programs.push_back(request.program);
    return programs;
  }

  TempDir temp;
  std::string archive;
  FakeProcessRunner runner;
};

TEST_F(UnarReaderTest, NothingRunsWhenEitherProgramIsMissing) {
  // No program, then the lister alone, then the unpacker alone: one without the other is not
  // enough, even though a listing would need only the lister.
  for (const std::set<std::string>& present : {std::set<std::string>{}, {kLister}, {kUnpacker}}) {
    runner.programs = present;
    const ArchiveAnswer answer = Read();
    EXPECT_FALSE(answer.archive);
    EXPECT_EQ(answer.test, ArchiveTest::kNotTested);
  }
  // The runner is not reset between the rounds, so this one check covers all three.
  EXPECT_TRUE(runner.requests.empty());
}

TEST_F(UnarReaderTest, TellsOfTheArchiveBeforeTheListerRuns) {
  runner.results = {Exited(0, kListing), Exited(0)};
  std::vector<size_t> runs_when_told;
  // The callback notes how many runs had been requested when it was called. The expected list
  // holds the single value 0, which proves two things: it was called once, and before the first
  // run.
  ArchiveQuestion question{false, true, [&] { runs_when_told.push_back(runner.requests.size()); }};
  Read(question);
  EXPECT_EQ(runs_when_told, std::vector<size_t>{0});
  EXPECT_FALSE(runner.requests.empty());
}

TEST_F(UnarReaderTest, OneRunListsAndTestsAndAPackedDescriptionComesToStandardOutput) {
  // Results are queued in the order of the runs: the listing first, then the unpacker's output,
  // which is the description itself.
  runner.results = {Exited(0, kListing), Exited(0, kDiz)};
  const ArchiveAnswer answer = Read();
  EXPECT_TRUE(answer.archive);
  EXPECT_TRUE(answer.described);
  EXPECT_EQ(answer.description, kDiz);
  EXPECT_EQ(answer.test, ArchiveTest::kPassed);
  // An assertion and not an expectation, since the lines below index both requests.
  ASSERT_EQ(runner.requests.size(), 2u);
  const ProcessRequest& list = runner.requests[0];
  EXPECT_EQ(list.program, kLister);
  // -t tests the members while listing, -j asks for JSON, and -nr keeps the program from
  // descending into archives inside this one.
  EXPECT_EQ(list.args, (std::vector<std::string>{"-t", "-j", "-nr", archive}));
  EXPECT_TRUE(list.capture_output);
  const ProcessRequest& unpack = runner.requests[1];
  EXPECT_EQ(unpack.program, kUnpacker);
  // The output directory "-" means standard output, and -i selects members by index. Index 2 is
  // the root's file_id.diz: index 1 has the right name but lies in SUB, and index 3 is a later
  // root entry of the same name in another case.
  EXPECT_EQ(unpack.args, (std::vector<std::string>{"-o", "-", "-q", "-nr", "-i", archive, "2"}));
  EXPECT_TRUE(unpack.capture_output);
  EXPECT_EQ(unpack.limits.output_bytes, kDescriptionMemberMax);
  EXPECT_EQ(unpack.limits.file_bytes, 0u);  // it may write no file at all
  // The one entry is the archive itself, so the unpacking left nothing beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path), fs::directory_iterator()), 1);

  // Untested: listed alone.
  runner = FakeProcessRunner{};
  runner.programs = {kLister, kUnpacker};
  runner.results = {Exited(0, kListing), Exited(0, kDiz)};
  EXPECT_EQ(Read({true, false}).description, kDiz);
  EXPECT_EQ(runner.requests[0].args, (std::vector<std::string>{"-j", "-nr", archive}));
}

// A stored description is read from the archive where the listing says it lies: the one
// run is all; untested, its listed CRC-32 must match.
TEST_F(UnarReaderTest, AStoredDescriptionIsReadInPlace) {
  const std::string bytes = ReadFileBytes(archive);
  // The offset is searched for in the file as written, so the listing stays right if the fixture's
  // text changes. Here it is 17, with a length of 13.
  const size_t at = bytes.find(kDiz);
  // A listing of one uncompressed member with the place of its data. Only the CRC varies, spliced
  // in as a bare JSON number.
  const auto listing = [&](const std::string& crc) {
    return R"({"lsarContents": [{"XADFileName": "FILE_ID.DIZ", "XADIndex": 0,
      "XADCompressionName": "None", "XADFileSize": )" +
           std::to_string(kDiz.size()) + R"(, "XADDataOffset": )" + std::to_string(at) +
           R"(, "XADDataLength": )" + std::to_string(kDiz.size()) + R"(, "ARJCRC32": )" + crc +
           R"(, "lsarTestResult": "ok"}]})";
  };
  // The CRC of the description's own bytes, started from 0, as the listing would give it for an
  // undamaged member.
  const std::string right = std::to_string(Crc32(0, kDiz.data(), kDiz.size()));
  // Tested, the listed CRC of 0 does not match the bytes, yet one run is enough, because the
  // lister has already found the member sound. Untested, the CRC is the only check: a match saves
  // the second run, and 12345 sends the reader to the unpacker.
  struct {
    const char* what;
    std::string listing;
    ArchiveQuestion question;
    size_t runs;
  } cases[] = {
      {"tested", listing("0"), {true, true}, 1},
      {"untested, its CRC right", listing(right), {true, false}, 1},
      {"untested, its CRC wrong", listing("12345"), {true, false}, 2},
  };
  for (const auto& c : cases) {
    runner = FakeProcessRunner{};
    runner.programs = {kLister, kUnpacker};
    runner.results = {Exited(0, c.listing), Exited(0, kDiz)};
    const ArchiveAnswer answer = Read(c.question);
    EXPECT_EQ(answer.description, kDiz) << c.what;
    // The description is the same either way, so only the number of runs tells a reading in place
    // from an unpacking.
    EXPECT_EQ(runner.requests.size(), c.runs) << c.what;
  }
}

TEST_F(UnarReaderTest, ReadsAtMostTheFirst64KiBOfTheMember) {
  // The unpacker is stopped at the output cap, so it has no exit code. For a description this is
  // no failure: what came before the cut is kept, whereas a listing cut the same way is given up
  // on.
  runner.results = {Exited(0, kListing),
                    {ProcessEnd::kOutputCut, -1, 0, std::string(kDescriptionMemberMax, 'x')}};
  const ArchiveAnswer answer = Read({true, false});
  EXPECT_EQ(answer.description, std::string(kDescriptionMemberMax, 'x'));
  EXPECT_EQ(Programs(), (std::vector<std::string>{kLister, kUnpacker}));
}

// The listing's dates give the newest member's, its CRCs the members' tree.
TEST_F(UnarReaderTest, TheListingGivesTheDatesAndTheMembers) {
  // The directory D has the latest date and no CRC, which shows that directories count towards the
  // newest date but are not given as members. A's CRC is negative because the listing may print
  // the 32 bits as a signed number.
  runner.results = {Exited(0, R"({"lsarContents": [
    {"XADFileName": "A", "XADIndex": 0, "XADFileSize": 5, "ARJCRC32": -2,
     "XADLastModificationDate": "1992-03-31 12:00:00 +0000", "lsarTestResult": "ok"},
    {"XADFileName": "D", "XADIndex": 1, "XADIsDirectory": 1,
     "XADLastModificationDate": "1993-01-01 00:00:00 +0000"},
    {"XADFileName": "B", "XADIndex": 2, "XADFileSize": 7, "ARJCRC32": 7,
     "XADLastModificationDate": "1992-01-01 00:00:00 +0000", "lsarTestResult": "ok"}]})")};
  ArchiveQuestion question;
  question.newest = true;
  question.members = true;
  const ArchiveAnswer answer = Read(question);
  // 1 January 1993 is 8,401 days after 1 January 1970 (23 years of 365 days and 6 leap days), and
  // 8,401 times 86,400 is 725,846,400.
  EXPECT_EQ(answer.newest_member_time, 725'846'400);  // the directory's, 1 January 1993
  ASSERT_EQ(answer.members.size(), 2u);
  EXPECT_EQ(answer.members[0].size, 5u);
  // -2 taken as 32 unsigned bits is 0xFFFFFFFE.
  EXPECT_EQ(answer.members[0].crc32, 0xFFFFFFFEu);
  EXPECT_EQ(answer.members[0].depth, 1);
  // The second member is B, index 2 in the listing, as the directory between them was passed over.
  EXPECT_EQ(answer.members[1].crc32, 7u);
  EXPECT_EQ(answer.test, ArchiveTest::kPassed);
  EXPECT_EQ(runner.requests.size(), 1u);
}

// A run past a limit is an archive given up on, which the filing run holds: a bomb must
// not look like a sound file.
TEST_F(UnarReaderTest, ARunPastItsLimitsGivesUpWithTheLimitNamed) {
  const ProcessResult timed_out{ProcessEnd::kTimedOut, -1, 0, {}};
  // The first 40 bytes of a good listing: JSON that breaks off in the middle.
  const ProcessResult cut{ProcessEnd::kOutputCut, -1, 0, kListing.substr(0, 40)};
  // SIGXCPU is the signal for a process past its CPU time, so this death counts as a time limit,
  // unlike the crash by another signal in the verdict test below.
  const ProcessResult out_of_cpu{ProcessEnd::kSignalled, -1, SIGXCPU, {}};
  // A result of unpacking_failed does not settle the verdict, so it brings on a second test run
  // with text output, which can then meet a limit of its own.
  const std::string unpackable =
      R"({"lsarContents": [{"XADFileName": "A", "XADIndex": 0,
                            "lsarTestResult": "unpacking_failed"}]})";
  // A limit met while listing or testing gives the archive up and names the limit. One met while
  // unpacking the description costs only the description, since the test had already passed. A
  // listing that fails twice without any contents means the file is no archive, and no limit is
  // named.
  struct {
    const char* what;
    std::vector<ProcessResult> results;
    bool archive;
    bool described;
    ArchiveTest test;
    ArchiveLimit limit;
  } cases[] = {
      {"the listing out of time",
       {timed_out},
       true,
       false,
       ArchiveTest::kGaveUp,
       ArchiveLimit::kTime},
      {"the listing out of CPU time",
       {out_of_cpu},
       true,
       false,
       ArchiveTest::kGaveUp,
       ArchiveLimit::kTime},
      {"the listing past the output cap",
       {cut},
       true,
       false,
       ArchiveTest::kGaveUp,
       ArchiveLimit::kListing},
      {"the listing of too many members",
       {Exited(0, R"({"lsarContents": [{"XADIndex": 0}, {"XADIndex": 1}, {"XADIndex": 2},
                                       {"XADIndex": 3}, {"XADIndex": 4}]})")},
       true,
       false,
       ArchiveTest::kGaveUp,
       ArchiveLimit::kMembers},
      {"the listing failed",
       {Exited(1, R"({"lsarError": 11})"), Exited(1, R"({"lsarError": 11})")},
       false,
       false,
       ArchiveTest::kNotTested,
       ArchiveLimit::kNone},
      {"the unpacker out of time",
       {Exited(0, kListing), timed_out},
       true,
       false,
       ArchiveTest::kPassed,
       ArchiveLimit::kNone},
      {"the text test out of time",
       {Exited(1, unpackable), timed_out},
       true,
       false,
       ArchiveTest::kGaveUp,
       ArchiveLimit::kTime},
  };
  for (const auto& c : cases) {
    runner = FakeProcessRunner{};
    runner.programs = {kLister, kUnpacker};
    runner.results = c.results;
    UnarSetup setup;
    // One fewer than the five members in the listing of too many; the other listings here have at
    // most four and stay within it.
    setup.members = 4;
    const ArchiveAnswer answer = Read({true, true}, setup);
    EXPECT_EQ(answer.archive, c.archive) << c.what;
    EXPECT_EQ(answer.described, c.described) << c.what;
    EXPECT_EQ(answer.test, c.test) << c.what;
    EXPECT_EQ(answer.limit, c.limit) << c.what;
  }
}

// A stop request kills the program under way and starts no other.
TEST_F(UnarReaderTest, AStopRequestEndsTheReading) {
  FakeStopRequest stop;
  ArchiveQuestion question{true, true};
  question.stop = &stop;
  // Queued here and copied to the stopping runner below; the fixture's own runner does not run in
  // this test.
  runner.results = {Exited(0, kListing), {ProcessEnd::kStopped, -1, 0, {}}};
  stop.requested = false;
  // Raises the stop request at the moment the unpacker is started, before the base class hands
  // back the stopped result. The listing has thus finished normally, and the stop falls in the
  // second run.
  struct StoppingRunner : FakeProcessRunner {
    FakeStopRequest* stop = nullptr;
    ProcessResult Run(const ProcessRequest& request) override {
      if (request.program == kUnpacker) stop->requested = true;
      return FakeProcessRunner::Run(request);
    }
  } stopping;
  stopping.stop = &stop;
  stopping.programs = {kLister, kUnpacker};
  stopping.results = runner.results;
  const ArchiveAnswer answer = UnarReader(stopping).Read(archive, question);
  // Although the listing's test had passed, the verdict is given up: a stop overrides it, where an
  // unpacker out of time leaves it standing.
  EXPECT_EQ(answer.test, ArchiveTest::kGaveUp);
  EXPECT_EQ(answer.limit, ArchiveLimit::kStopRequested);
  EXPECT_EQ(stopping.requests.size(), 2u);  // the listing and the unpacking, nothing more
}

// The tested listing's verdict: a second run only where it cannot tell.
TEST_F(UnarReaderTest, TheTestsVerdict) {
  // A listing of one member A. An empty result leaves the test field out, as in a listing made
  // without testing, and the encryption field appears only when asked for.
  const auto member = [](const std::string& result, bool encrypted = false) {
    return R"({"lsarContents": [{"XADFileName": "A", "XADIndex": 0)" +
           std::string(encrypted ? R"(, "XADIsEncrypted": 1)" : "") +
           (result.empty() ? "" : R"(, "lsarTestResult": ")" + result + "\"") + "}]}";
  };
  // The text test is needed because unpacking_failed covers two things: "Unsupported!" means the
  // tester lacks the method, which is untestable, while "Unpacking failed!" or a crash means
  // failed. A member marked encrypted is untestable without that run. When the tested listing
  // breaks off as unfinished JSON, a second listing shows whether encryption was the cause. An
  // error beside some contents is damage, unlike an error alone, which means no archive.
  struct {
    const char* what;
    std::vector<ProcessResult> results;
    ArchiveTest test;
    size_t runs;
  } cases[] = {
      {"sound", {Exited(0, member("ok"))}, ArchiveTest::kPassed, 1},
      {"no checksum to check", {Exited(0, member("no_checksum"))}, ArchiveTest::kPassed, 1},
      {"a checksum failed", {Exited(1, member("wrong_checksum"))}, ArchiveTest::kFailed, 1},
      {"a member the tester cannot unpack",
       {Exited(1, member("unpacking_failed")), Exited(1, "A... Unsupported!\n1 failed.\n")},
       ArchiveTest::kUntestable,
       2},
      {"a member whose unpacking failed",
       {Exited(1, member("unpacking_failed")), Exited(1, "A... Unpacking failed!\n")},
       ArchiveTest::kFailed,
       2},
      {"the text test crashed",
       {Exited(1, member("unpacking_failed")), {ProcessEnd::kSignalled, -1, 11, {}}},
       ArchiveTest::kFailed,
       2},
      {"an encrypted member",
       {Exited(1, member("unpacking_failed", true))},
       ArchiveTest::kUntestable,
       1},
      {"a tested listing stopped by encryption",
       {Exited(2, R"({"lsarContents": [{"XADFileName": "A", "lsarTestResult": )"),
        Exited(0, member("", true))},
       ArchiveTest::kUntestable,
       2},
      {"a listing cut short by damage",
       {Exited(1, R"({"lsarContents": [{"XADFileName": "A", "XADIndex": 0}], "lsarError": 2})")},
       ArchiveTest::kFailed,
       1},
  };
  for (const auto& c : cases) {
    runner = FakeProcessRunner{};
    runner.programs = {kLister, kUnpacker};
    runner.results = c.results;
    const ArchiveAnswer answer = Read();
    EXPECT_TRUE(answer.archive) << c.what;
    EXPECT_FALSE(answer.described) << c.what;  // no description member: nothing unpacked
    EXPECT_EQ(answer.test, c.test) << c.what;
    EXPECT_EQ(runner.requests.size(), c.runs) << c.what;
  }
}

// A path that starts with a dash gets "./" in front, which names the same file but cannot be read
// as an option. Both programs need this, as each takes the path as an argument.
TEST_F(UnarReaderTest, AHostPathLikeAnOptionIsNotTakenForOne) {
  runner.results = {Exited(0, R"({"lsarContents": [{"XADFileName": "FILE_ID.DIZ",
                                                     "XADIndex": 0}]})")};
  UnarReader(runner).Read("-rf", {true, true});
  ASSERT_EQ(runner.requests.size(), 2u);
  EXPECT_EQ(runner.requests[0].args.back(), "./-rf");
  // The path is the sixth argument of the unpacker, after -o, -, -q, -nr and -i, with the member's
  // index behind it.
  EXPECT_EQ(runner.requests[1].args[5], "./-rf");
}

// With the programs themselves, on archives that Debian's arj makes here.
class UnarProgramsTest : public testing::Test {
 protected:
  // Skipping in SetUp keeps the test body from running, so the tests below may rely on the tools.
  void SetUp() override {
    if (!ArjToolsInstalled()) GTEST_SKIP() << "needs Debian's arj and unar installed";
  }

  // Every archive goes to the same path and replaces the one before. The zips below are written
  // under this name too, so their kind has to be told from their bytes.
  fs::path Write(const std::string& arj) {
    EXPECT_FALSE(arj.empty());
    const fs::path path = dir.path / "GAME.ARJ";
    WriteFileBytes(path, arj);
    return path;
  }
  // Goes through the main reader with the outside one attached, as a caller would, and counts the
  // programs run. The outside reader is a local that lives until the call returns.
  ArchiveAnswer Read(const fs::path& path, ArchiveQuestion question = {true, true}) {
    UnarReader other(counting);
    return RealArchiveReader(disk, clock, {}, &other).Read(path.string(), question);
  }

  const std::string diz = "A maze game\r\nfor two players\r\n";
  // Bytes that arj cannot shrink and so stores as they are, which lets a test find them in the
  // archive and damage them.
  const std::string data = UnpackableBytes(5000, 1);
  TempDir dir;
  FakeClock clock;  // stands still: no run meets its time limit
  // The clock, this runner and the counting one must be declared in this order, because each is
  // built on the one before.
  RealProcessRunner runner{clock};
  CountingProcessRunner counting{runner};
  RealFileSystem disk;
};

TEST_F(UnarProgramsTest, AnArjIsDescribedAndTested) {
  // The description in SUB comes earlier in the archive, yet the root's FILE_ID.DIZ is the one
  // given.
  const ArchiveAnswer answer =
      Read(Write(MakeArj({{"DATA.BIN", data}, {"SUB/DESC.SDI", "deeper"}, {"FILE_ID.DIZ", diz}})));
  EXPECT_TRUE(answer.archive);
  EXPECT_TRUE(answer.described);
  EXPECT_EQ(answer.description, diz);
  EXPECT_EQ(answer.test, ArchiveTest::kPassed);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

// One run of the lister, whether the description is stored (as arj keeps a member it
// cannot pack) or packed by any of arj's methods: it is unpacked here.
TEST_F(UnarProgramsTest, AnArjTakesOneRunWithItsDescriptionStoredOrPacked) {
  std::string long_diz;
  // 400 lines of 14 bytes, 5,600 in all, that repeat every seven lines and so pack well.
  for (int line = 0; line < 400; ++line)
    long_diz += "Line " + std::to_string(line % 7) + " of it\r\n";
  struct {
    const char* what;
    std::string text;
    std::vector<std::string> options;
  } cases[] = {
      {"stored", diz, {}},
      {"method 1", WordyText(3'000, 8), {"-m1"}},
      {"method 2", WordyText(20'000, 9), {"-m2"}},
      {"method 3", long_diz, {"-m3"}},
      {"method 4", WordyText(5'000, 10), {"-m4"}},
  };
  for (const auto& c : cases) {
    for (bool test : {true, false}) {
      // The fixture serves all ten rounds, so the count starts afresh in each.
      counting.runs = 0;
      const ArchiveAnswer answer = Read(
          Write(MakeArj({{"FILE_ID.DIZ", c.text}, {"DATA.BIN", data}}, c.options)), {true, test});
      EXPECT_EQ(answer.description, c.text) << c.what;
      EXPECT_EQ(answer.test, test ? ArchiveTest::kPassed : ArchiveTest::kNotTested) << c.what;
      EXPECT_EQ(counting.runs, 1) << c.what;
    }
  }
}

TEST_F(UnarProgramsTest, AnArjGivesItsNewestMembersDate) {
  const fs::path path = Write(MakeArj({{"FILE_ID.DIZ", diz}, {"DATA.BIN", data}}));
  ArchiveQuestion question;
  // Neither a description nor a test is set here; the date comes from one run of the lister.
  question.newest = true;
  const ArchiveAnswer answer = Read(path, question);
  EXPECT_EQ(answer.newest_member_time, kArjMemberTime);
  EXPECT_EQ(counting.runs, 1);
}

// With no description in the root, one in a subdirectory is taken.
TEST_F(UnarProgramsTest, ADescriptionDeeperDownIsFound) {
  const ArchiveAnswer answer = Read(Write(MakeArj({{"DATA.BIN", data}, {"SUB/DESC.SDI", diz}})));
  EXPECT_EQ(answer.description, diz);
}

TEST_F(UnarProgramsTest, ADamagedArjFailsItsTest) {
  const ArchiveAnswer answer =
      Read(Write(FlipStoredByte(MakeArj({{"FILE_ID.DIZ", diz}, {"DATA.BIN", data}}), data)));
  EXPECT_TRUE(answer.archive);
  EXPECT_EQ(answer.description, diz);
  EXPECT_EQ(answer.test, ArchiveTest::kFailed);
}

// The listing of a cut archive names the members before the cut, and lsar exits with an
// error: the description is still read, and the test fails.
TEST_F(UnarProgramsTest, ATruncatedArjIsDescribedAndFailsItsTest) {
  // 60,000 bytes that do not pack make up nearly the whole archive, so a cut at two thirds falls
  // inside DATA.BIN, well after the description.
  const std::string arj = MakeArj({{"FILE_ID.DIZ", diz}, {"DATA.BIN", UnpackableBytes(60'000, 2)}});
  const ArchiveAnswer answer = Read(Write(arj.substr(0, arj.size() * 2 / 3)));
  EXPECT_TRUE(answer.archive);
  EXPECT_EQ(answer.description, diz);
  EXPECT_EQ(answer.test, ArchiveTest::kFailed);
}

// A stored zip whose member named `name` is marked with the method given.
std::string ZipWithMethod(const std::vector<TestMember>& members, const std::string& name,
                          char method) {
  std::string zip = MakeArchive(members, "zip", "", "zip:compression=store");
  // A zip gives the method twice, in the local header before the data and in the central directory
  // at the end. Both are changed, so that a reader using either one sees the same method.
  for (const char* mark : {"PK\x03\x04", "PK\x01\x02"}) {
    const bool local = std::string_view(mark)[2] == '\x03';
    // Offsets from the signature: the method is at 8 in a local header and at 10 in a central one,
    // the name at 30 and 46. The method field has two bytes, low byte first, so writing one byte
    // is enough for values below 128.
    const size_t method_at = local ? 8 : 10;
    const size_t name_at = local ? 30 : 46;
    for (size_t at = zip.find(mark); at != std::string::npos; at = zip.find(mark, at + 4))
      if (zip.compare(at + name_at, name.size(), name) == 0) zip[at + method_at] = method;
  }
  return zip;
}

// A member in a method that neither reader unpacks (97, WavPack) is untestable in both:
// the archive is sound as far as it goes, and is not held.
TEST_F(UnarProgramsTest, AMethodNeitherReaderUnpacksIsUntestable) {
  const fs::path path =
      Write(ZipWithMethod({{"FILE_ID.DIZ", diz}, {"SONG.WV", data}}, "SONG.WV", 97));
  // First the main reader alone, then with the outside one attached: the second opinion must not
  // turn untestable into failed.
  for (bool with_other : {false, true}) {
    const ArchiveAnswer answer =
        with_other ? Read(path) : RealArchiveReader(disk, clock).Read(path.string(), {true, true});
    EXPECT_EQ(answer.description, diz) << with_other;
    EXPECT_EQ(answer.test, ArchiveTest::kUntestable) << with_other;
  }
}

// Deflate64 reads a deflate stream without 258-byte matches as deflate does: a zip whose
// members are marked method 9 is one.
std::string Deflate64Zip(const std::vector<TestMember>& members) {
  std::string zip = MakeArchive(members, "zip", "", "zip:compression=deflate");
  for (const char* mark : {"PK\x03\x04", "PK\x01\x02"}) {
    const size_t method_at = std::string_view(mark)[2] == '\x03' ? 8 : 10;
    for (size_t at = zip.find(mark); at != std::string::npos; at = zip.find(mark, at + 4))
      if (zip[at + method_at] == 8) zip[at + method_at] = 9;
  }
  return zip;
}

TEST_F(UnarProgramsTest, AZipLibarchiveCannotUnpackIsDescribedAndTestedThroughTheOthers) {
  const std::string text = WordyText(20'000, 5);
  const fs::path path = Write(Deflate64Zip({{"GAME.TXT", text}, {"FILE_ID.DIZ", diz}}));
  // Shows first that the main reader alone cannot test this zip, so the pass below must come from
  // the outside programs.
  EXPECT_EQ(RealArchiveReader(disk, clock).Read(path.string(), {true, true}).test,
            ArchiveTest::kUntestable);
  const ArchiveAnswer answer = Read(path);
  EXPECT_EQ(answer.description, diz);
  EXPECT_EQ(answer.test, ArchiveTest::kPassed);
  // The same zip with one byte of GAME.TXT changed: the outside verdict is taken when it is bad as
  // well as when it is good.
  WriteFileBytes(path, FlipMemberByte(ReadFileBytes(path), "GAME.TXT"));
  EXPECT_EQ(Read(path).test, ArchiveTest::kFailed);
}

// An ARJ inside a ZIP is written out for the outside reader to a private file, which is
// gone again: tested, described, and its members walked at their depth.
TEST_F(UnarProgramsTest, AnArjInsideAZipIsReadThroughTheOthers) {
  const std::string arj = MakeArj({{"FILE_ID.DIZ", diz}, {"DATA.BIN", data}});
  const fs::path scratch = dir.path / "scratch";
  fs::create_directory(scratch);
  // Builds its own reader, unlike the fixture's Read, because the temporary directory has to be
  // set before reading. An empty scratch directory afterwards shows that the written-out ARJ was
  // removed.
  const auto read = [&](const std::string& zip, ArchiveQuestion question) {
    const fs::path path = Write(zip);
    UnarReader other(counting);
    RealArchiveReader reader(disk, clock, {}, &other);
    reader.SetTempBase(scratch.string());
    return reader.Read(path.string(), question);
  };
  ArchiveQuestion question{true, true};
  question.depth = 3;
  question.members = true;
  ArchiveAnswer answer = read(MakeArchive({{"README", "read me"}, {"IN/GAME.ARJ", arj}}), question);
  EXPECT_EQ(answer.test, ArchiveTest::kPassed);
  // The zip has no description of its own, so this one comes from the ARJ inside it.
  EXPECT_EQ(answer.description, diz);
  // README, then the ARJ's two members at depth 2, then the ARJ itself at depth 1: an inner
  // archive is listed after what it holds.
  ASSERT_EQ(answer.members.size(), 4u);
  EXPECT_EQ(answer.members[1].depth, 2);
  EXPECT_EQ(answer.members[1].size, diz.size());
  EXPECT_EQ(answer.members[1].crc32, Crc32(0, diz.data(), diz.size()));
  EXPECT_EQ(answer.members[3].depth, 1);
  EXPECT_TRUE(answer.members[3].archive);
  EXPECT_TRUE(fs::is_empty(scratch));

  answer = read(MakeArchive({{"IN/GAME.ARJ", FlipStoredByte(arj, data)}}), question);
  EXPECT_EQ(answer.test, ArchiveTest::kFailed);
  // The member named is the ARJ as the outer zip calls it, not the DATA.BIN inside that was
  // changed.
  EXPECT_EQ(answer.damaged_member, "IN/GAME.ARJ");
  EXPECT_TRUE(fs::is_empty(scratch));
  // At depth 0 the ARJ is not opened. It was damaged before it was zipped, so the zip's own
  // checksum matches the damaged bytes and the test passes.
  question.depth = 0;
  EXPECT_EQ(read(MakeArchive({{"IN/GAME.ARJ", FlipStoredByte(arj, data)}}), question).test,
            ArchiveTest::kPassed);
}

// The main reader does not know ARJ by itself. The file is then reported as no archive and not
// tested, rather than as a failed one.
TEST_F(UnarProgramsTest, WithoutTheOtherReaderAnArjIsNoArchive) {
  const fs::path path = Write(MakeArj({{"FILE_ID.DIZ", diz}}));
  const ArchiveAnswer answer = RealArchiveReader(disk, clock).Read(path.string(), {true, true});
  EXPECT_FALSE(answer.archive);
  EXPECT_EQ(answer.test, ArchiveTest::kNotTested);
}

}  // namespace
