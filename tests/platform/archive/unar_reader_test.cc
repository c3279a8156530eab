#include "platform/archive/unar_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/archive/archive_reader.h"
#include "platform/dos/file_system.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_process_runner.h"
#include "tests/fakes/fake_stop_request.h"
#include "tests/support/arj_maker.h"
#include "tests/support/board_tree.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLister = "/usr/bin/lsar";
constexpr const char* kUnpacker = "/usr/bin/unar";
constexpr const char* kArchive = "/up/GAME.ARJ";

const std::string kListing = R"({"lsarFormatVersion": 2, "lsarContents": [
  {"XADFileName": "README", "XADIndex": 0},
  {"XADFileName": "SUB/FILE_ID.DIZ", "XADIndex": 1},
  {"XADFileName": "file_id.diz", "XADIndex": 2},
  {"XADFileName": "FILE_ID.DIZ", "XADIndex": 3}
]})";

ProcessResult Exited(int code, std::string output = {}) {
  return {ProcessEnd::kExited, code, 0, std::move(output)};
}

// The fake, with the unpacker's work done by a hook in the directory it was given.
class UnpackingRunner : public FakeProcessRunner {
 public:
  std::function<void(const fs::path&)> unpack;
  ProcessResult Run(const ProcessRequest& request) override {
    if (request.program == kUnpacker && unpack) unpack(request.directory);
    return FakeProcessRunner::Run(request);
  }
};

class UnarReaderTest : public testing::Test {
 protected:
  UnarReaderTest() { runner.programs = {kLister, kUnpacker}; }

  ArchiveAnswer Read(ArchiveQuestion question = {true, true}) {
    UnarSetup setup;
    setup.temp_base = temp.path.string();
    return UnarReader(runner, setup).Read(kArchive, question);
  }
  std::vector<std::string> Programs() const {
    std::vector<std::string> programs;
    for (const ProcessRequest& request : runner.requests) programs.push_back(request.program);
    return programs;
  }

  TempDir temp;
  UnpackingRunner runner;
};

TEST_F(UnarReaderTest, NothingRunsWhenEitherProgramIsMissing) {
  for (const std::set<std::string>& present : {std::set<std::string>{}, {kLister}, {kUnpacker}}) {
    runner.programs = present;
    const ArchiveAnswer answer = Read();
    EXPECT_FALSE(answer.archive);
    EXPECT_EQ(answer.test, ArchiveTest::kNotTested);
  }
  EXPECT_TRUE(runner.requests.empty());
}

TEST_F(UnarReaderTest, TellsOfTheArchiveBeforeTheListerRuns) {
  runner.results = {Exited(0, kListing), Exited(0), Exited(0)};
  std::vector<size_t> runs_when_told;
  ArchiveQuestion question{false, true, [&] { runs_when_told.push_back(runner.requests.size()); }};
  UnarSetup setup;
  setup.temp_base = temp.path.string();
  UnarReader(runner, setup).Read(kArchive, question);
  EXPECT_EQ(runs_when_told, std::vector<size_t>{0});
  EXPECT_FALSE(runner.requests.empty());
}

TEST_F(UnarReaderTest, ListsUnpacksTheRootsDescriptionByItsIndexAndTests) {
  runner.results = {Exited(0, kListing), Exited(0), Exited(0)};
  fs::perms mode{};
  runner.unpack = [&](const fs::path& dir) {
    mode = fs::status(dir).permissions();
    WriteFileBytes(dir / "FILE_ID.DIZ", "A maze game\r\n");
  };
  const ArchiveAnswer answer = Read();
  EXPECT_TRUE(answer.archive);
  EXPECT_TRUE(answer.described);
  EXPECT_EQ(answer.description, "A maze game\r\n");
  EXPECT_EQ(answer.test, ArchiveTest::kPassed);
  EXPECT_EQ(mode, fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(temp.path));  // the private directory is gone

  ASSERT_EQ(runner.requests.size(), 3u);
  const ProcessRequest& list = runner.requests[0];
  EXPECT_EQ(list.program, kLister);
  EXPECT_EQ(list.args, (std::vector<std::string>{"-j", "-nr", kArchive}));
  EXPECT_TRUE(list.capture_output);
  const ProcessRequest& unpack = runner.requests[1];
  EXPECT_EQ(unpack.program, kUnpacker);
  EXPECT_EQ(unpack.args, (std::vector<std::string>{"-o", unpack.directory, "-f", "-D", "-q", "-nr",
                                                   "-i", kArchive, "2"}));
  EXPECT_TRUE(unpack.directory.starts_with(temp.path.string() + "/"));
  EXPECT_LE(unpack.limits.file_bytes, uint64_t{1} << 20);
  const ProcessRequest& test = runner.requests[2];
  EXPECT_EQ(test.program, kLister);
  EXPECT_EQ(test.args, (std::vector<std::string>{"-t", "-nr", kArchive}));
}

TEST_F(UnarReaderTest, ReadsAtMostTheFirst64KiBOfTheMember) {
  runner.results = {Exited(0, kListing)};
  runner.unpack = [](const fs::path& dir) {
    fs::create_directory(dir / "deep");
    WriteFileBytes(dir / "deep" / "any name", std::string(100'000, 'x'));
  };
  const ArchiveAnswer answer = Read({true, false});
  EXPECT_EQ(answer.description, std::string(kDescriptionMemberMax, 'x'));
  EXPECT_EQ(Programs(), (std::vector<std::string>{kLister, kUnpacker}));  // no test asked
}

TEST_F(UnarReaderTest, ALinkInThePrivateDirectoryIsNotFollowed) {
  WriteFileBytes(temp.path / "secret", "secret");
  runner.results = {Exited(0, kListing)};
  runner.unpack = [&](const fs::path& dir) {
    fs::create_symlink(temp.path / "secret", dir / "FILE_ID.DIZ");
    fs::create_directory_symlink(temp.path, dir / "up");
  };
  const ArchiveAnswer answer = Read({true, false});
  EXPECT_TRUE(answer.archive);
  EXPECT_FALSE(answer.described);
  EXPECT_EQ(ReadFileBytes(temp.path / "secret"), "secret");  // the link's target is kept
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path), fs::directory_iterator()), 1);
}

// A run past a limit is an archive given up on, which the filing run holds: a bomb must
// not look like a sound file.
TEST_F(UnarReaderTest, ARunPastItsLimitsGivesUpWithTheLimitNamed) {
  const ProcessResult timed_out{ProcessEnd::kTimedOut, -1, 0, {}};
  const ProcessResult cut{ProcessEnd::kOutputCut, -1, 0, kListing.substr(0, 40)};
  const ProcessResult out_of_cpu{ProcessEnd::kSignalled, -1, SIGXCPU, {}};
  struct {
    const char* what;
    std::vector<ProcessResult> results;
    bool archive;
    ArchiveTest test;
    ArchiveLimit limit;
  } cases[] = {
      {"the listing out of time", {timed_out}, true, ArchiveTest::kGaveUp, ArchiveLimit::kTime},
      {"the listing out of CPU time",
       {out_of_cpu},
       true,
       ArchiveTest::kGaveUp,
       ArchiveLimit::kTime},
      {"the listing past the output cap",
       {cut},
       true,
       ArchiveTest::kGaveUp,
       ArchiveLimit::kListing},
      {"the listing of too many members",
       {Exited(0, R"({"lsarContents": [{"XADIndex": 0}, {"XADIndex": 1}, {"XADIndex": 2},
                                       {"XADIndex": 3}, {"XADIndex": 4}]})")},
       true,
       ArchiveTest::kGaveUp,
       ArchiveLimit::kMembers},
      {"the listing failed",
       {Exited(1, R"({"lsarError": 11})")},
       false,
       ArchiveTest::kNotTested,
       ArchiveLimit::kNone},
      {"the unpacker out of time",
       {Exited(0, kListing), timed_out, Exited(0)},
       true,
       ArchiveTest::kPassed,
       ArchiveLimit::kNone},
      {"the test out of time",
       {Exited(0, kListing), Exited(0), timed_out},
       true,
       ArchiveTest::kGaveUp,
       ArchiveLimit::kTime},
  };
  for (const auto& c : cases) {
    runner = UnpackingRunner{};
    runner.programs = {kLister, kUnpacker};
    runner.results = c.results;
    const bool timed_unpack = c.results.size() > 1 && c.results[1].end == ProcessEnd::kTimedOut;
    runner.unpack = [&](const fs::path& dir) {
      if (!timed_unpack) WriteFileBytes(dir / "FILE_ID.DIZ", "text");
    };
    UnarSetup setup;
    setup.temp_base = temp.path.string();
    setup.members = 4;
    const ArchiveAnswer answer = UnarReader(runner, setup).Read(kArchive, {true, true});
    EXPECT_EQ(answer.archive, c.archive) << c.what;
    EXPECT_FALSE(answer.described) << c.what;
    EXPECT_EQ(answer.test, c.test) << c.what;
    EXPECT_EQ(answer.limit, c.limit) << c.what;
    EXPECT_TRUE(fs::is_empty(temp.path)) << c.what;
  }
}

// A stop request kills the program under way and starts no other.
TEST_F(UnarReaderTest, AStopRequestEndsTheReading) {
  FakeStopRequest stop;
  runner.results = {Exited(0, kListing), {ProcessEnd::kStopped, -1, 0, {}}};
  runner.unpack = [&](const fs::path&) { stop.requested = true; };
  UnarSetup setup;
  setup.temp_base = temp.path.string();
  ArchiveQuestion question{true, true};
  question.stop = &stop;
  const ArchiveAnswer answer = UnarReader(runner, setup).Read(kArchive, question);
  EXPECT_EQ(answer.test, ArchiveTest::kGaveUp);
  EXPECT_EQ(answer.limit, ArchiveLimit::kStopRequested);
  ASSERT_EQ(runner.requests.size(), 2u);  // the listing and the unpacking, no test
  EXPECT_TRUE(fs::is_empty(temp.path));
}

TEST_F(UnarReaderTest, TheTestsVerdict) {
  const std::string encrypted =
      R"({"lsarContents": [{"XADFileName": "A", "XADIndex": 0, "XADIsEncrypted": 1}]})";
  const std::string plain = R"({"lsarContents": [{"XADFileName": "A", "XADIndex": 0}]})";
  struct {
    const char* what;
    std::string listing;
    ProcessResult tested;
    ArchiveTest test;
    size_t runs;
  } cases[] = {
      {"sound", plain, Exited(0), ArchiveTest::kPassed, 2},
      {"a checksum failed", plain, Exited(1, "A... Checksum failed!\n1 failed.\n"),
       ArchiveTest::kFailed, 2},
      {"a member the tester cannot unpack", plain, Exited(1, "A... Unsupported!\n1 failed.\n"),
       ArchiveTest::kUntestable, 2},
      {"one unsupported and one damaged", plain,
       Exited(1, "A... Unsupported!\nB... Unpacking failed!\n"), ArchiveTest::kFailed, 2},
      {"the tester crashed", plain, {ProcessEnd::kSignalled, -1, 11, {}}, ArchiveTest::kFailed, 2},
      {"an encrypted member", encrypted, Exited(1), ArchiveTest::kUntestable, 1},
      {"a listing cut short by damage",
       R"({"lsarContents": [{"XADFileName": "A", "XADIndex": 0}], "lsarError": 2})", Exited(0),
       ArchiveTest::kFailed, 1},
  };
  for (const auto& c : cases) {
    runner.requests.clear();
    runner = UnpackingRunner{};
    runner.programs = {kLister, kUnpacker};
    runner.results = {Exited(0, c.listing), c.tested};
    const ArchiveAnswer answer = Read();
    EXPECT_TRUE(answer.archive) << c.what;
    EXPECT_FALSE(answer.described) << c.what;  // no description member: nothing unpacked
    EXPECT_EQ(answer.test, c.test) << c.what;
    EXPECT_EQ(runner.requests.size(), c.runs) << c.what;
  }
}

TEST_F(UnarReaderTest, AHostPathLikeAnOptionIsNotTakenForOne) {
  runner.results = {Exited(0, R"({"lsarContents": []})"), Exited(0)};
  UnarReader(runner).Read("-rf", {false, true});
  ASSERT_EQ(runner.requests.size(), 2u);
  EXPECT_EQ(runner.requests[0].args.back(), "./-rf");
  EXPECT_EQ(runner.requests[1].args.back(), "./-rf");
}

// With the programs themselves, on archives that Debian's arj makes here.
class UnarProgramsTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!ArjToolsInstalled()) GTEST_SKIP() << "needs Debian's arj and unar installed";
  }

  fs::path Write(const std::string& arj) {
    EXPECT_FALSE(arj.empty());
    const fs::path path = dir.path / "GAME.ARJ";
    WriteFileBytes(path, arj);
    return path;
  }
  ArchiveAnswer Read(const fs::path& path) {
    UnarSetup setup;
    setup.temp_base = dir.path.string();
    UnarReader other(runner, setup);
    return RealArchiveReader(disk, clock, {}, &other).Read(path.string(), {true, true});
  }

  const std::string diz = "A maze game\r\nfor two players\r\n";
  const std::string data = UnpackableBytes(5000, 1);
  TempDir dir;
  FakeClock clock;  // stands still: no run meets its time limit
  RealProcessRunner runner{clock};
  RealFileSystem disk;
};

TEST_F(UnarProgramsTest, AnArjIsDescribedAndTested) {
  const ArchiveAnswer answer =
      Read(Write(MakeArj({{"DATA.BIN", data}, {"SUB/DESC.SDI", "deeper"}, {"FILE_ID.DIZ", diz}})));
  EXPECT_TRUE(answer.archive);
  EXPECT_TRUE(answer.described);
  EXPECT_EQ(answer.description, diz);
  EXPECT_EQ(answer.test, ArchiveTest::kPassed);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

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
  for (const char* mark : {"PK\x03\x04", "PK\x01\x02"}) {
    const bool local = std::string_view(mark)[2] == '\x03';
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
  EXPECT_EQ(RealArchiveReader(disk, clock).Read(path.string(), {true, true}).test,
            ArchiveTest::kUntestable);
  const ArchiveAnswer answer = Read(path);
  EXPECT_EQ(answer.description, diz);
  EXPECT_EQ(answer.test, ArchiveTest::kPassed);
  WriteFileBytes(path, FlipMemberByte(ReadFileBytes(path), "GAME.TXT"));
  EXPECT_EQ(Read(path).test, ArchiveTest::kFailed);
}

TEST_F(UnarProgramsTest, WithoutTheOtherReaderAnArjIsNoArchive) {
  const fs::path path = Write(MakeArj({{"FILE_ID.DIZ", diz}}));
  const ArchiveAnswer answer = RealArchiveReader(disk, clock).Read(path.string(), {true, true});
  EXPECT_FALSE(answer.archive);
  EXPECT_EQ(answer.test, ArchiveTest::kNotTested);
}

}  // namespace
