/*
 * Builds small archives in memory, damages or cuts some of them, and checks what the archive
 * reader says about each: whether it is an archive, its description, its test result, its members,
 * and why it gave up. In most tests the fixture's Read() puts the bytes on a fake disk under one
 * path and asks a new RealArchiveReader, so no reader state passes from one question to the next.
 * The disk does last through a test, with its list of calls, its byte count and the errors set to
 * come, so tests clear these before they measure. The later tests check the detection functions,
 * the hand-over to a second reader, and the fake reader itself.
 */
#include "platform/archive/archive_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/archive/archive_detect.h"
#include "platform/archive/crc32.h"
#include "platform/dos/dos.h"
#include "tests/fakes/fake_archive_reader.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_file_system.h"
#include "tests/fakes/fake_stop_request.h"
#include "tests/support/archive_maker.h"

namespace {

// One name serves each format, tar, 7z and plain text included, so the answers have to come from
// the bytes and not from the extension.
constexpr const char* kPath = "/up/FOO.ZIP";
// Both line ends are CR LF, and the tests compare the whole string, so a reader that changed or
// trimmed line ends would fail them.
const std::string kDiz = "A maze game\r\nfor two players\r\n";

// The in-memory disk, counting the bytes read from it.
class CountingFileSystem : public FakeFileSystem {
 public:
  // Adds *done whatever the error, so bytes delivered before a failure count too. ReadStart below
  // does the same for the first short read, so bytes_read holds the total of both ways of reading.
  int ReadAt(int handle, uint64_t offset, void* data, size_t size, size_t* done) override {
    const int error = FakeFileSystem::ReadAt(handle, offset, data, size, done);
    bytes_read += *done;
    return error;
  }
  int ReadStart(const std::string& path, void* data, size_t size, size_t* done) override {
    const int error = FakeFileSystem::ReadStart(path, data, size, done);
    bytes_read += *done;
    return error;
  }
  // Runs on over all reads of a test. A test that compares it with a file's size sets it to 0
  // first, unless it has read nothing yet.
  uint64_t bytes_read = 0;
};

// A clock whose monotonic time moves on by a second at every look.
class RunningClock : public FakeClock {
 public:
  // Looking at the clock is what moves it, so a time limit can run out without any waiting. The
  // first look gives 1000 more than the starting value, and the fourth look comes 3000 ms after
  // the first.
  int64_t MonotonicMs() override { return monotonic_ms += 1000; }
};

class ArchiveReaderTest : public testing::Test {
 protected:
  ArchiveReaderTest() { disk.AddDir("/up"); }

  // The question's first two values ask for the description and for the test, so {true, false}
  // wants the description alone. Each call puts the bytes at kPath again, so a test can call it
  // repeatedly with different files.
  ArchiveAnswer Read(const std::string& bytes, ArchiveQuestion question = {true, true},
                     ArchiveLimits limits = {}) {
    disk.AddFile(kPath, bytes);
    RealArchiveReader reader(disk, clock, limits);
    return reader.Read(kPath, question);
  }

  CountingFileSystem disk;
  FakeClock clock;
};

// One upload and the answer expected to the full question. An empty description stands for "not
// described", so a description member that is present but empty cannot be expressed here.
struct Case {
  const char* what;
  std::string bytes;
  bool archive;
  std::string description;  // empty: none found
  ArchiveTest test;
};

// A name that ends in '/' makes a directory entry, which the cases use to show that a directory
// called FILE_ID.DIZ is not taken for a description.
std::string Zip(const std::vector<TestMember>& members) { return MakeArchive(members); }

std::string ImplodedZip() {
  // A stored zip whose second member claims a method nothing here unpacks (6, implode).
  std::string zip = MakeArchive({{"FILE_ID.DIZ", kDiz}, {"OLD.TXT", std::string(300, 'o')}}, "zip",
                                "", "zip:compression=store");
  // A zip states each member's method twice, in the local header before its data and in the
  // central directory at the end. Both are changed, so that the two agree whichever one a reader
  // goes by.
  for (const char* mark : {"PK\x03\x04", "PK\x01\x02"}) {
    // The third byte of the mark tells the two headers apart: 3 is a local header, with the method
    // at offset 8 and the name at 30; 1 is a central entry, with them at 10 and 46.
    const size_t method_at = std::string_view(mark)[2] == '\x03' ? 8 : 10;
    const size_t name_at = std::string_view(mark)[2] == '\x03' ? 30 : 46;
    // Only the entry named OLD.TXT is changed, so FILE_ID.DIZ stays stored and readable. The
    // method is a little-endian 16-bit number; stored is 0, so setting its low byte to 6 is
    // enough. The members are stored, not packed, so their known text cannot hold a mark by
    // chance.
    for (size_t at = zip.find(mark); at != std::string::npos; at = zip.find(mark, at + 4))
      if (zip.compare(at + name_at, 7, "OLD.TXT") == 0) zip[at + method_at] = 6;
  }
  return zip;
}

// The expected results separate three outcomes: kFailed for damaged data, kUntestable for sound
// data that cannot be unpacked here (encrypted, or an unknown method), and kNotTested for files
// that are no archive.
std::vector<Case> Cases() {
  const std::string data = WordyText(200'000, 1);
  // The description comes first and is small, so it survives when the zip is cut to two thirds,
  // and the test still fails. The cut at 40 bytes falls inside the first local header: 30 fixed
  // bytes and the 11 of FILE_ID.DIZ make 41, so not even the name is complete.
  const std::string zip = Zip({{"FILE_ID.DIZ", kDiz}, {"GAME.EXE", data}});
  return {
      {"a zip with FILE_ID.DIZ in its root", zip, true, kDiz, ArchiveTest::kPassed},
      {"in a subdirectory", Zip({{"GAME/", ""}, {"GAME/FILE_ID.DIZ", kDiz}}), true, kDiz,
       ArchiveTest::kPassed},
      {"in lower case", Zip({{"file_id.diz", kDiz}}), true, kDiz, ArchiveTest::kPassed},
      {"DESC.SDI", Zip({{"desc.sdi", "Described"}}), true, "Described", ArchiveTest::kPassed},
      {"the root's before a deeper one", Zip({{"a/FILE_ID.DIZ", "deep"}, {"./FILE_ID.DIZ", kDiz}}),
       true, kDiz, ArchiveTest::kPassed},
      {"the root's DESC.SDI before a deeper FILE_ID.DIZ",
       Zip({{"a/FILE_ID.DIZ", "deep"}, {"DESC.SDI", "root"}}), true, "root", ArchiveTest::kPassed},
      {"the first of two deeper ones",
       Zip({{"a/FILE_ID.DIZ", "first"}, {"b/FILE_ID.DIZ", "second"}}), true, "first",
       ArchiveTest::kPassed},
      {"a directory of that name", Zip({{"FILE_ID.DIZ/", ""}, {"FILE_ID.DIZ/X", "x"}}), true, "",
       ArchiveTest::kPassed},
      {"no description", Zip({{"GAME.EXE", data}}), true, "", ArchiveTest::kPassed},
      {"an empty zip", Zip({}), true, "", ArchiveTest::kPassed},
      {"7z", MakeArchive({{"FILE_ID.DIZ", kDiz}, {"GAME.EXE", data}}, "7zip"), true, kDiz,
       ArchiveTest::kPassed},
      {"tar", MakeArchive({{"FILE_ID.DIZ", kDiz}}, "ustar"), true, kDiz, ArchiveTest::kPassed},
      {"tar.gz", MakeArchive({{"x/GAME.EXE", data}, {"x/FILE_ID.DIZ", kDiz}}, "pax", "gzip"), true,
       kDiz, ArchiveTest::kPassed},
      {"tar.bz2", MakeArchive({{"FILE_ID.DIZ", kDiz}}, "ustar", "bzip2"), true, kDiz,
       ArchiveTest::kPassed},
      {"tar.xz", MakeArchive({{"FILE_ID.DIZ", kDiz}}, "ustar", "xz"), true, kDiz,
       ArchiveTest::kPassed},
      {"tar.zst", MakeArchive({{"FILE_ID.DIZ", kDiz}}, "ustar", "zstd"), true, kDiz,
       ArchiveTest::kPassed},
      {"a zip with a member's byte flipped", FlipMemberByte(zip, "GAME.EXE"), true, kDiz,
       ArchiveTest::kFailed},
      {"its description's byte flipped", FlipMemberByte(zip, "FILE_ID.DIZ"), true, "",
       ArchiveTest::kFailed},
      {"a 7z with a byte flipped",
       [&] {
         std::string seven = MakeArchive({{"GAME.EXE", data}}, "7zip");
         // XOR with a value other than zero changes the byte whatever it was. The middle of the
         // file lies in the packed data, away from the 7z header at the start and the index at the
         // end, so the file is still recognised and fails only when unpacked.
         seven[seven.size() / 2] ^= 0x5A;
         return seven;
       }(),
       true, "", ArchiveTest::kFailed},
      {"a truncated zip", zip.substr(0, zip.size() * 2 / 3), true, kDiz, ArchiveTest::kFailed},
      {"a zip cut inside its first header", zip.substr(0, 40), true, "", ArchiveTest::kFailed},
      {"an encrypted zip",
       MakeArchive({{"FILE_ID.DIZ", kDiz}, {"GAME.EXE", data}}, "zip", "",
                   "zip:encryption=zipcrypt", "secret"),
       true, "", ArchiveTest::kUntestable},
      {"one encrypted by AES",
       MakeArchive({{"FILE_ID.DIZ", kDiz}}, "zip", "", "zip:encryption=aes256", "secret"), true, "",
       ArchiveTest::kUntestable},
      {"a member packed by a method nothing here unpacks", ImplodedZip(), true, kDiz,
       ArchiveTest::kUntestable},
      {"text named .ZIP", std::string(1500, 'x'), false, "", ArchiveTest::kNotTested},
      {"an empty file", "", false, "", ArchiveTest::kNotTested},
      {"a zip's mark and nothing else", "PK\x03\x04", true, "", ArchiveTest::kFailed},
      {"gzip around a text", MakeArchive({{"A", "text"}}, "raw", "gzip"), false, "",
       ArchiveTest::kNotTested},
  };
}

TEST_F(ArchiveReaderTest, DescribesAndTestsEachKindOfUpload) {
  for (const Case& c : Cases()) {
    // Names the case in each failure message, since all the cases share the same checks.
    SCOPED_TRACE(c.what);
    const ArchiveAnswer answer = Read(c.bytes);
    EXPECT_EQ(answer.archive, c.archive);
    EXPECT_EQ(answer.described, !c.description.empty());
    EXPECT_EQ(answer.description, c.description);
    EXPECT_EQ(answer.test, c.test);
  }
}

TEST_F(ArchiveReaderTest, AnswersOnlyWhatIsAsked) {
  const std::string zip = Zip({{"FILE_ID.DIZ", kDiz}});
  ArchiveAnswer answer = Read(zip, {true, false});
  EXPECT_EQ(answer.description, kDiz);
  answer = Read(zip, {false, true});
  EXPECT_FALSE(answer.described);
  EXPECT_EQ(answer.test, ArchiveTest::kPassed);

  // Read() adds the file after this, and the list must still be empty: with nothing asked, the
  // reader may not touch the disk even to see whether the file is an archive.
  disk.calls.clear();
  answer = Read(zip, {false, false});
  EXPECT_FALSE(answer.archive);
  EXPECT_TRUE(disk.calls.empty());
}

TEST_F(ArchiveReaderTest, GivesEachRegularMembersSizeAndCrc32WhenAsked) {
  const std::string game = WordyText(70000, 1);
  // Three entries but two members: the directory is left out, while the empty file counts, with
  // size 0.
  const std::string zip = Zip({{"DOCS/", ""}, {"DOCS/GAME.EXE", game}, {"EMPTY", ""}});
  ArchiveQuestion question;
  question.members = true;
  const ArchiveAnswer answer = Read(zip, question);
  EXPECT_TRUE(answer.archive);
  // Has to stop the test on failure, because the lines below index the members.
  ASSERT_EQ(answer.members.size(), 2u) << "the directory is no member";
  EXPECT_EQ(answer.members[0].name, "DOCS/GAME.EXE");
  EXPECT_EQ(answer.members[0].size, game.size());
  // The checksum covers the unpacked bytes and starts from 0, so it does not depend on how the
  // archive packed them.
  EXPECT_EQ(answer.members[0].crc32, Crc32(0, game.data(), game.size()));
  EXPECT_EQ(answer.members[1].size, 0u);
  EXPECT_TRUE(Read(zip, {true, true}).members.empty()) << "not asked";
}

TEST_F(ArchiveReaderTest, AnUploadThatIsNoArchiveCostsOneShortRead) {
  // The whole list is compared below, so an added Open or Size would fail the test as much as a
  // second read.
  disk.calls.clear();
  EXPECT_FALSE(Read(std::string(100'000, 'x')).archive);
  EXPECT_EQ(disk.calls, std::vector<std::string>{"ReadStart /up/FOO.ZIP"});
}

// Asked, the one read takes a small file whole, and a file that is no archive is given
// back, so that its bytes need not be read again.
TEST_F(ArchiveReaderTest, GivesBackASmallFileThatIsNoArchiveWhenAsked) {
  // The two sizes around kSmallWholeMax fix the limit as inclusive: a file of exactly that size is
  // given back, one byte more is not.
  const struct {
    const char* what;
    std::string bytes;
    bool asked;
    bool whole;
  } cases[] = {
      {"text", std::string(1500, 'x'), true, true},
      {"empty", "", true, true},
      {"text of the largest size", std::string(kSmallWholeMax, 'x'), true, true},
      {"text a byte too long", std::string(kSmallWholeMax + 1, 'x'), true, false},
      {"text not asked", std::string(1500, 'x'), false, false},
      {"a zip", Zip({{"FILE_ID.DIZ", kDiz}}), true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    disk.AddFile(kPath, c.bytes);
    disk.calls.clear();
    ArchiveQuestion question;
    question.members = true;
    question.small_whole = c.asked;
    const ArchiveAnswer answer = RealArchiveReader(disk, clock).Read(kPath, question);
    // read_whole is needed beside the bytes: for the empty file, whole is "" although it was read
    // completely, the same value as when nothing is given back.
    EXPECT_EQ(answer.read_whole, c.whole);
    EXPECT_EQ(answer.whole, c.whole ? c.bytes : "");
    if (c.whole) {
      EXPECT_EQ(disk.calls, std::vector<std::string>{"ReadStart /up/FOO.ZIP"});
    }
  }
}

// The caller hears of an archive after the one short read and before anything more;
// of a file that read shows to be none, not at all.
TEST_F(ArchiveReaderTest, TellsOfAnArchiveBeforeReadingItFurther) {
  const struct {
    const char* what;
    std::string bytes;
    bool told;
  } cases[] = {
      {"a zip", Zip({{"FILE_ID.DIZ", kDiz}}), true},
      {"a tar.gz", MakeArchive({{"FILE_ID.DIZ", kDiz}}, "ustar", "gzip"), true},
      {"text named .ZIP", std::string(1500, 'x'), false},
  };
  for (const auto& c : cases) {
    disk.AddFile(kPath, c.bytes);
    disk.calls.clear();
    // Each time it is told, the callback saves a copy of the calls made so far. The expected value
    // is one copy holding one call, which proves both that it is told once and that only the short
    // read came before.
    std::vector<std::vector<std::string>> calls_when_told;
    ArchiveQuestion question{true, true, [&] { calls_when_told.push_back(disk.calls); }};
    const ArchiveAnswer answer = RealArchiveReader(disk, clock).Read(kPath, question);
    EXPECT_EQ(answer.archive, c.told) << c.what;
    if (c.told) {
      EXPECT_EQ(calls_when_told, std::vector<std::vector<std::string>>{{"ReadStart /up/FOO.ZIP"}})
          << c.what;
      // More calls than the first must follow, otherwise "before reading further" would hold for a
      // reader that never read on.
      EXPECT_GT(disk.calls.size(), 1u) << c.what;
    } else {
      EXPECT_TRUE(calls_when_told.empty()) << c.what;
    }
  }
}

TEST_F(ArchiveReaderTest, TheDescriptionAloneComesFromTheCentralDirectory) {
  const std::string big = WordyText(1'500'000, 2);
  // The description sits between two big members, so a reader going through the file from its
  // start would have to pass GAME.EXE to reach it.
  const std::string zip = Zip({{"GAME.EXE", big}, {"FILE_ID.DIZ", kDiz}, {"MORE.DAT", big}});
  // Makes sure the zip is far larger than the 128 KiB allowed below, as otherwise reading all of
  // it could pass unnoticed.
  ASSERT_GT(zip.size(), 500'000u);
  const ArchiveAnswer answer = Read(zip, {true, false});
  EXPECT_EQ(answer.description, kDiz);
  EXPECT_LT(disk.bytes_read, 128u * 1024) << "a few blocks of " << zip.size() << " bytes";

  disk.bytes_read = 0;
  EXPECT_EQ(Read(zip, {false, true}).test, ArchiveTest::kPassed);
  // The test, unlike the search for the description, has to read every member's data, so at least
  // the file's full size is read.
  EXPECT_GE(disk.bytes_read, zip.size());
}

TEST_F(ArchiveReaderTest, KeepsTheFirst64KiBOfALongDescription) {
  std::string long_text = WordyText(100'000, 3);
  // The description is kept both when it is all that is asked and when the whole archive is tested
  // as well; both must cut it at the same place.
  for (ArchiveQuestion question : {ArchiveQuestion{true, false}, ArchiveQuestion{true, true}}) {
    const ArchiveAnswer answer = Read(Zip({{"FILE_ID.DIZ", long_text}}), question);
    EXPECT_EQ(answer.description, long_text.substr(0, kDescriptionMemberMax));
  }
}

TEST_F(ArchiveReaderTest, GivesUpAtItsLimitsAndThenDescribesNothing) {
  const std::string zip =
      Zip({{"FILE_ID.DIZ", kDiz}, {"A", "a"}, {"B", WordyText(50'000, 4)}, {"C", "c"}});
  ArchiveLimits few_members;
  // The zip has four members, so the full test gives up at a limit of 3. FILE_ID.DIZ comes first
  // and is within the limit, yet it is not reported once the reader has given up.
  few_members.members = 3;
  ArchiveAnswer answer = Read(zip, {true, true}, few_members);
  EXPECT_TRUE(answer.archive);
  EXPECT_FALSE(answer.described);
  EXPECT_EQ(answer.test, ArchiveTest::kGaveUp);
  EXPECT_EQ(answer.limit, ArchiveLimit::kMembers);
  // Looking for the description alone stops at the root's FILE_ID.DIZ, within the limit.
  EXPECT_EQ(Read(zip, {true, false}, few_members).description, kDiz);

  ArchiveLimits few_bytes;
  // The first two members unpack to a few dozen bytes; B with its 50,000 is what goes past 10,000.
  few_bytes.unpacked_bytes = 10'000;
  answer = Read(zip, {true, true}, few_bytes);
  EXPECT_FALSE(answer.described);
  EXPECT_EQ(answer.test, ArchiveTest::kGaveUp);
  EXPECT_EQ(answer.limit, ArchiveLimit::kBytes);

  // A limit equal to the number of members is enough: four members pass with a limit of 4.
  few_members.members = 4;
  EXPECT_EQ(Read(zip, {true, true}, few_members).test, ArchiveTest::kPassed);
}

TEST_F(ArchiveReaderTest, GivesUpWhenItsTimeIsUp) {
  RunningClock running;
  disk.AddFile(kPath, Zip({{"A", "a"}, {"B", "b"}, {"C", "c"}, {"FILE_ID.DIZ", kDiz}}));
  ArchiveLimits limits;
  // Looks at the clock are 1000 ms apart, so two steps (2000) are within the limit and three
  // (3000) are past it. The 600,000 below leaves room for hundreds of looks at the same zip.
  limits.milliseconds = 2'500;
  const ArchiveAnswer answer = RealArchiveReader(disk, running, limits).Read(kPath, {true, true});
  EXPECT_TRUE(answer.archive);
  EXPECT_FALSE(answer.described);
  EXPECT_EQ(answer.test, ArchiveTest::kGaveUp);
  EXPECT_EQ(answer.limit, ArchiveLimit::kTime);
  limits.milliseconds = 600'000;
  EXPECT_EQ(RealArchiveReader(disk, running, limits).Read(kPath, {true, true}).test,
            ArchiveTest::kPassed);
}

// A bomb: a small archive that unpacks to far more than it holds ends its test once past
// the ratio's first bytes, long before the unpacked bytes' limit.
TEST_F(ArchiveReaderTest, GivesUpOnABombAtItsRatio) {
  const std::string zip = Zip({{"FILE_ID.DIZ", kDiz}, {"ZEROS", std::string(8 << 20, '\0')}});
  // Fixes the lowest possible ratio: 8 MiB of zeros from fewer than 64 KiB is more than 128 to 1,
  // so the limit of 100 below is certain to be passed.
  ASSERT_LT(zip.size(), 64u * 1024);
  ArchiveLimits limits;
  limits.ratio_from_bytes = 1 << 20;
  limits.ratio = 100;
  disk.bytes_read = 0;
  ArchiveAnswer answer = Read(zip, {true, true}, limits);
  EXPECT_TRUE(answer.archive);
  EXPECT_FALSE(answer.described);
  EXPECT_EQ(answer.test, ArchiveTest::kGaveUp);
  EXPECT_EQ(answer.limit, ArchiveLimit::kRatio);
  limits.ratio = 100'000;  // a ratio it stays within
  EXPECT_EQ(Read(zip, {true, true}, limits).test, ArchiveTest::kPassed);
  limits.ratio = 100;
  limits.ratio_from_bytes = 16 << 20;  // unpacks less than the ratio's first bytes
  EXPECT_EQ(Read(zip, {true, true}, limits).test, ArchiveTest::kPassed);
}

// A compressed tar cut short fails already at its open when the cut lies within the first
// block the decoder fills: its first bytes showed an archive, so it is damaged, not none,
// and its description is kept when the data reaches that far.
TEST_F(ArchiveReaderTest, ACompressedTarCutShortIsDamaged) {
  const std::string data = WordyText(120'000, 7);
  for (const char* filter : {"gzip", "bzip2", "xz"}) {
    const std::string whole =
        MakeArchive({{"FILE_ID.DIZ", kDiz}, {"GAME.TXT", data}}, "ustar", filter);
    // Cuts at several depths, because where the cut falls decides whether the decoder fails at the
    // open or later, while members are read. Both must give the same verdict.
    for (int percent : {10, 50, 90}) {
      SCOPED_TRACE(std::string(filter) + " cut at " + std::to_string(percent) + "%");
      const ArchiveAnswer answer = Read(whole.substr(0, whole.size() * percent / 100));
      EXPECT_TRUE(answer.archive);
      EXPECT_EQ(answer.test, ArchiveTest::kFailed);
      // A file that simply ends too early was read without any host error, so it counts as damage
      // and not as a read fault.
      EXPECT_EQ(answer.io_error, 0);
      // Whether the description is found depends on how much the filter can unpack before the cut,
      // so either outcome is accepted, but a description that is given must be complete.
      if (answer.described) {
        EXPECT_EQ(answer.description, kDiz);
      }
    }
  }
  // What no format takes stays no archive, though its first bytes look like one.
  EXPECT_FALSE(Read("MZ" + std::string(3000, 'x')).archive);
}

// The host failing to read the file is no verdict on the archive: the answer carries the
// error, for the run to report.
TEST_F(ArchiveReaderTest, AHostErrorIsReportedAndNotTakenForDamage) {
  const std::string zip = Zip({{"FILE_ID.DIZ", kDiz}, {"GAME.EXE", WordyText(300'000, 8)}});
  // The host calls that reading an archive goes through, from the first short read to the reads of
  // its data. Each is made to fail in turn, and each must lead to the same DOS error.
  for (const char* operation : {"ReadStart", "Open", "Size", "ReadAt"}) {
    SCOPED_TRACE(operation);
    disk.fail_next[operation] = EIO;
    const ArchiveAnswer answer = Read(zip);
    EXPECT_EQ(answer.io_error, kDosReadFault);
    // An error also withdraws the description, so a caller does not file text from a reading that
    // broke off.
    EXPECT_FALSE(answer.described);
  }
  // An upload gone, or swapped for a link, when it is read is left to the filing step.
  disk.fail_next["ReadStart"] = ELOOP;
  disk.AddFile("/up/TARGET", zip);
  disk.AddLink(kPath, "/up/TARGET");
  const ArchiveAnswer linked = RealArchiveReader(disk, clock).Read(kPath, {true, true});
  // ELOOP is the error for a link where none may be followed. Unlike EIO above, it gives neither
  // an error nor an archive, even though the link's target is a good zip.
  EXPECT_EQ(linked.io_error, 0);
  EXPECT_FALSE(linked.archive);
}

// Once the run is asked to end, no archive is read further.
TEST_F(ArchiveReaderTest, AStopRequestEndsTheReading) {
  const std::string zip = Zip({{"FILE_ID.DIZ", kDiz}, {"GAME.EXE", WordyText(3'000'000, 9)}});
  FakeStopRequest stop;
  for (bool before : {true, false}) {
    SCOPED_TRACE(before ? "before the archive is opened" : "while it is read");
    stop.requested = before;
    disk.bytes_read = 0;
    // In the second round the request comes during the first ReadAt, so the reader has to look at
    // it between reads and not just before the open. In the first round it is already set.
    disk.on_call = [&](std::string_view operation) {
      if (operation == "ReadAt") stop.requested = true;
    };
    ArchiveQuestion question{true, true};
    question.stop = &stop;
    const ArchiveAnswer answer = Read(zip, question);
    // The callback refers to the local stop request, which is gone before the fixture's disk is,
    // so it is removed before the test ends.
    disk.on_call = nullptr;
    // Holds even when the stop was requested beforehand: the first short read is still made, and
    // it is what shows an archive.
    EXPECT_TRUE(answer.archive);
    EXPECT_EQ(answer.test, ArchiveTest::kGaveUp);
    EXPECT_EQ(answer.limit, ArchiveLimit::kStopRequested);
    EXPECT_LT(disk.bytes_read, zip.size());
  }
}

TEST_F(ArchiveReaderTest, AFileThatCannotBeOpenedIsNoArchive) {
  RealArchiveReader reader(disk, clock);
  EXPECT_FALSE(reader.Read("/up/GONE.ZIP", {true, true}).archive);
}

TEST(ArchiveDetectTest, RanksTheDescriptionMembers) {
  // A lower rank is preferred: 0 and 1 are FILE_ID.DIZ and DESC.SDI in the root, 2 and 3 the same
  // names deeper, 4 anything else. A leading "./" or "/" still means the root, a backslash
  // separates like a slash, and ".." counts as a directory, so "../FILE_ID.DIZ" gets 2.
  struct {
    const char* path;
    int rank;
  } cases[] = {
      {"FILE_ID.DIZ", 0},
      {"file_id.diz", 0},
      {"./File_Id.Diz", 0},
      {"/FILE_ID.DIZ", 0},
      {"DESC.SDI", 1},
      {"a/FILE_ID.DIZ", 2},
      {"a\\b\\file_id.diz", 2},
      {"a/desc.sdi", 3},
      {"FILE_ID.DIZ.BAK", 4},
      {"XFILE_ID.DIZ", 4},
      {"", 4},
      {"a/", 4},
      {"../FILE_ID.DIZ", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(DescriptionRank(c.path), c.rank) << c.path;
}

TEST(ArchiveDetectTest, KnowsTheMarksOfArchivesAndNothingElse) {
  std::string tar = MakeArchive({{"A.TXT", "a"}}, "ustar");
  std::string old_tar = tar;
  // Removes the magic and version fields, which leaves the header checksum as the only sign of a
  // tar; it has to be computed again or the header would not be valid.
  old_tar.replace(257, 8, 8, '\0');  // no "ustar": the checksum no longer counts those bytes
  uint32_t sum = 0;
  // A tar checksum adds up the 512 header bytes with its own field, bytes 148 to 155, counted as
  // eight spaces (8 x 32 = 256). The cast keeps bytes above 127 from being added as negative
  // numbers.
  for (int i = 0; i < 512; ++i) sum += static_cast<uint8_t>(i >= 148 && i < 156 ? ' ' : old_tar[i]);
  char field[8];
  // Six octal digits hold any sum: 512 x 255 is 130,560, or 377000 in octal. With the closing NUL
  // they fill 7 of the field's 8 bytes.
  std::snprintf(field, sizeof field, "%06o", sum);
  old_tar.replace(148, 7, std::string(field, 6) + '\0');
  // The refused heads are near misses: 300 bytes are too few for a tar header's checksum, a block
  // of zeros has a stored sum of 0 against a computed 256, and "PKZIP" shares only its first two
  // letters with a zip. A program's "MZ" counts as a possible archive here, and the reader decides
  // later.
  struct {
    const char* what;
    std::string head;
    bool archive;
  } cases[] = {
      {"zip", "PK\x03\x04rest", true},
      {"7z", "7z\xBC\xAF\x27\x1C", true},
      {"rar", "Rar!\x1A\x07\x01", true},
      {"lha", "\x20\x1E-lh5-", true},
      {"cab", "MSCF", true},
      {"a program", "MZ\x90", true},
      {"gzip", "\x1F\x8B\x08", true},
      {"xz",
       std::string("\xFD"
                   "7zXZ\x00",
                   6),
       true},
      {"ustar", tar.substr(0, 512), true},
      {"an old tar", old_tar.substr(0, 512), true},
      {"a tar header's start", tar.substr(0, 300), false},
      {"zeros", std::string(512, '\0'), false},
      {"text", "PKZIP is a program", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(LooksLikeArchive(c.head), c.archive) << c.what;
}

TEST(ArchiveDetectTest, KnowsAnArjByItsMainHeader) {
  // After the mark 60 EA comes the header's size, low byte first: 29 00 is 41 bytes, 00 00 is none
  // and FF 7F is 32,767. The explicit lengths are needed because a literal would otherwise end at
  // its first zero byte.
  EXPECT_TRUE(LooksLikeOtherArchive(std::string("\x60\xEA\x29\x00\x22", 5)));
  EXPECT_FALSE(LooksLikeOtherArchive(std::string("\x60\xEA\x00\x00", 4)));  // an end header
  EXPECT_FALSE(LooksLikeOtherArchive(std::string("\x60\xEA\xFF\x7F", 4)));  // too long
  EXPECT_FALSE(LooksLikeOtherArchive("PK\x03\x04"));
  EXPECT_FALSE(LooksLikeOtherArchive("\x60"));
}

// The formats libarchive does not read go to the other reader, whose answer stands when
// it takes the file for an archive.
TEST_F(ArchiveReaderTest, HandsWhatLibarchiveCannotReadToTheOtherReader) {
  const std::string arj("\x60\xEA\x29\x00\x22\x0B\x01\x02", 8);
  // Differs from what the first reader would say about these files, in both text and verdict, so
  // the checks show whose answer was returned.
  const ArchiveAnswer other_answer =
      ArchiveAnswered(true, true, "From the other reader", ArchiveTest::kFailed);
  struct {
    const char* what;
    std::string bytes;
    bool other_reads;  // the other reader takes it for an archive
    bool asked;
    ArchiveAnswer expected;
  } cases[] = {
      {"an ARJ", arj, true, true, other_answer},
      {"an ARJ the other cannot read", arj, false, true, {}},
      {"a member packed by a method libarchive lacks", ImplodedZip(), true, true, other_answer},
      {"the same, the other reader unable", ImplodedZip(), false, true,
       ArchiveAnswered(true, true, kDiz, ArchiveTest::kUntestable)},
      {"a zip libarchive reads", Zip({{"FILE_ID.DIZ", kDiz}}), true, false,
       ArchiveAnswered(true, true, kDiz, ArchiveTest::kPassed)},
  };
  for (const auto& c : cases) {
    // New for each case, so its list of questions starts empty and the count below belongs to this
    // case alone.
    FakeArchiveReader other;
    // Without a set answer the fake says "no archive"; then the first reader's own result must
    // stand, such as kUntestable with the description it had already found.
    if (c.other_reads) other.answers[kPath] = other_answer;
    disk.AddFile(kPath, c.bytes);
    const ArchiveAnswer answer =
        RealArchiveReader(disk, clock, {}, &other).Read(kPath, {true, true});
    EXPECT_EQ(answer.archive, c.expected.archive) << c.what;
    EXPECT_EQ(answer.description, c.expected.description) << c.what;
    EXPECT_EQ(answer.test, c.expected.test) << c.what;
    // The zip that libarchive reads has an answer waiting in the other reader, so only this count
    // and the unchanged answer show that it was not asked. The check must stop the test on
    // failure, as the first question is indexed next.
    ASSERT_EQ(other.asked.size(), c.asked ? 1u : 0u) << c.what;
    if (c.asked) {
      EXPECT_EQ(other.asked[0].host_path, kPath) << c.what;
    }
  }
}

TEST(FakeArchiveReaderTest, AnswersWhatWasSetAndRecordsTheQuestions) {
  FakeArchiveReader reader;
  reader.answers["/up/A.ZIP"] = ArchiveAnswered(true, true, "Described", ArchiveTest::kFailed);
  ArchiveAnswer answer = reader.Read("/up/A.ZIP", {false, true});
  // The set answer has a description, but the question did not ask for one, so the fake leaves it
  // out as the real reader does.
  EXPECT_FALSE(answer.described);
  EXPECT_EQ(answer.test, ArchiveTest::kFailed);
  EXPECT_FALSE(reader.Read("/up/B.ZIP", {true, true}).archive);
  // The path without a set answer is recorded as well, in the order asked.
  ASSERT_EQ(reader.asked.size(), 2u);
  EXPECT_EQ(reader.asked[1].host_path, "/up/B.ZIP");
  EXPECT_TRUE(reader.asked[1].question.description);
}

}  // namespace
