// Archives among an upload's members: read as archives to the question's depth, their
// damage, descriptions and members taken into the upload's answer, within the limits
// counted over the whole tree; read from memory, or as a stream when too big for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/archive/archive_reader.h"
#include "platform/archive/crc32.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_file_system.h"
#include "tests/support/archive_maker.h"
#include "tests/support/case_name.h"

namespace {

constexpr const char* kPath = "/up/FOO.ZIP";
const std::string kOuterDiz = "The outer archive\r\n";
const std::string kInnerDiz = "The inner archive\r\n";

struct Mode {
  std::string name;
  bool in_memory;
};
void PrintTo(const Mode& mode, std::ostream* os) { *os << mode.name; }

class InnerArchives : public testing::Test {
 protected:
  InnerArchives() { disk.AddDir("/up"); }

  virtual bool InMemory() const { return true; }
  ArchiveAnswer Read(const std::string& bytes, ArchiveQuestion question,
                     ArchiveLimits limits = {}) {
    if (!InMemory()) limits.inner_in_memory = 0;
    disk.AddFile(kPath, bytes);
    return RealArchiveReader(disk, clock, limits).Read(kPath, question);
  }
  static ArchiveQuestion Asked(int depth, bool description = true, bool test = true) {
    ArchiveQuestion question{description, test};
    question.depth = depth;
    return question;
  }

  FakeFileSystem disk;
  FakeClock clock;
};

class InnerArchiveTest : public InnerArchives, public testing::WithParamInterface<Mode> {
 protected:
  bool InMemory() const override { return GetParam().in_memory; }
};

std::string Zip(const std::vector<TestMember>& members) { return MakeArchive(members); }

// A zip holding a zip of its own, damaged when asked: a byte of its member flipped.
std::string Damaged(const std::string& zip, const char* member) {
  return FlipMemberByte(zip, member);
}

TEST_P(InnerArchiveTest, AnInnerArchiveIsTestedToTheDepth) {
  const std::string data = WordyText(40'000, 3);
  const std::string inner = Zip({{"GAME.EXE", data}, {"README", "read me"}});
  const std::string sound = Zip({{"INNER.ZIP", inner}, {"X", "x"}});
  const std::string damaged = Zip({{"X", "x"}, {"INNER.ZIP", Damaged(inner, "GAME.EXE")}});
  ArchiveAnswer answer = Read(sound, Asked(3));
  EXPECT_EQ(answer.test, ArchiveTest::kPassed);
  EXPECT_EQ(answer.damaged_member, "");

  answer = Read(damaged, Asked(3));
  // Read as a stream, a damaged inner archive could not be told from one that seeks.
  EXPECT_EQ(answer.test, GetParam().in_memory ? ArchiveTest::kFailed : ArchiveTest::kUntestable);
  EXPECT_EQ(answer.damaged_member, GetParam().in_memory ? "INNER.ZIP" : "");
  // Depth 0: the members are tested as data, and the inner archive's own checks unread.
  EXPECT_EQ(Read(damaged, Asked(0)).test, ArchiveTest::kPassed);
}

TEST_F(InnerArchives, NamesTheDeepestDamagedArchiveByItsPathOfLevels) {
  const std::string deep = Zip({{"DATA", WordyText(20'000, 5)}});
  const std::string middle = Zip({{"GAMES/DEEP.ZIP", Damaged(deep, "DATA")}});
  const std::string upload = Zip({{"A/MIDDLE.ZIP", middle}});
  ArchiveAnswer answer = Read(upload, Asked(3));
  EXPECT_EQ(answer.test, ArchiveTest::kFailed);
  EXPECT_EQ(answer.damaged_member, "A/MIDDLE.ZIP/GAMES/DEEP.ZIP");
  // One level fewer: the deepest archive is not read as one, and all else is sound.
  EXPECT_EQ(Read(upload, Asked(1)).test, ArchiveTest::kPassed);
  // The upload's own damage is the upload's.
  const std::string both = FlipMemberByte(Zip({{"A/MIDDLE.ZIP", middle}, {"B", deep}}), "B");
  answer = Read(both, Asked(3));
  EXPECT_EQ(answer.test, ArchiveTest::kFailed);
  EXPECT_EQ(answer.damaged_member, "");
}

TEST_P(InnerArchiveTest, TheInnerDescriptionStandsInForAMissingOne) {
  const std::string inner = Zip({{"FILE_ID.DIZ", kInnerDiz}, {"GAME.EXE", "MZ game"}});
  for (bool test : {true, false}) {
    SCOPED_TRACE(test ? "tested" : "described only");
    ArchiveAnswer answer = Read(Zip({{"INNER.ZIP", inner}}), Asked(3, true, test));
    EXPECT_TRUE(answer.described);
    EXPECT_EQ(answer.description, kInnerDiz);
    answer = Read(Zip({{"INNER.ZIP", inner}, {"FILE_ID.DIZ", kOuterDiz}}), Asked(3, true, test));
    EXPECT_EQ(answer.description, kOuterDiz);
    EXPECT_FALSE(Read(Zip({{"INNER.ZIP", inner}}), Asked(0, true, test)).described);
  }
  // The shallower inner archive's before a deeper one's, whatever their order.
  const std::string deeper = Zip({{"X.ZIP", Zip({{"FILE_ID.DIZ", "deepest"}})}});
  const ArchiveAnswer answer =
      Read(Zip({{"A.ZIP", deeper}, {"B.ZIP", inner}}), Asked(3, true, true));
  EXPECT_EQ(answer.description, kInnerDiz);
}

TEST_P(InnerArchiveTest, WalksEveryMemberAtEveryDepth) {
  const std::string text = WordyText(30'000, 9);
  const std::string inner_tar = MakeArchive({{"DOC.TXT", text}}, "ustar", "gzip");
  const std::string inner = Zip({{"README", "read me"}, {"DOCS.TGZ", inner_tar}});
  const std::string upload = Zip({{"FILE_ID.DIZ", kOuterDiz}, {"D/", ""}, {"INNER.ZIP", inner}});
  disk.AddFile(kPath, upload);
  ArchiveLimits limits;
  if (!GetParam().in_memory) limits.inner_in_memory = 0;
  RealArchiveReader reader(disk, clock, limits);
  const MemberTree tree = ArchiveMemberTree(reader, kPath, 3);
  EXPECT_TRUE(tree.archive);
  EXPECT_EQ(tree.test, ArchiveTest::kPassed);
  const auto crc = [](const std::string& bytes) { return Crc32(0, bytes.data(), bytes.size()); };
  struct Seen {
    uint64_t size;
    uint32_t crc32;
    int depth;
    bool archive;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  for (const ArchiveMember& m : tree.members) seen.push_back({m.size, m.crc32, m.depth, m.archive});
  const std::vector<Seen> expected = {
      {kOuterDiz.size(), crc(kOuterDiz), 1, false}, {7, crc("read me"), 2, false},
      {text.size(), crc(text), 3, false},           {inner_tar.size(), crc(inner_tar), 2, true},
      {inner.size(), crc(inner), 1, true},
  };
  EXPECT_EQ(seen, expected);
  // To depth 1 the tar is one member, not read as an archive.
  EXPECT_EQ(ArchiveMemberTree(reader, kPath, 1).members.size(), 4u);
  EXPECT_EQ(ArchiveMemberTree(reader, kPath, 0).members.size(), 2u);
}

TEST_P(InnerArchiveTest, TheLimitsCountTheWholeTree) {
  const std::string inner = Zip({{"A", "a"}, {"B", "b"}, {"C", "c"}});
  const std::string upload = Zip({{"INNER.ZIP", inner}, {"D", "d"}});
  ArchiveLimits limits;
  limits.members = 4;  // the upload's two and the inner's three are five
  ArchiveAnswer answer = Read(upload, Asked(3), limits);
  EXPECT_EQ(answer.test, ArchiveTest::kGaveUp);
  EXPECT_EQ(answer.limit, ArchiveLimit::kMembers);
  EXPECT_EQ(Read(upload, Asked(0), limits).test, ArchiveTest::kPassed);
  limits.members = 5;
  EXPECT_EQ(Read(upload, Asked(3), limits).test, ArchiveTest::kPassed);

  // A bomb inside: the inner archive is small, what it unpacks to is not.
  const std::string bomb =
      MakeArchiveWithZeros({{"FILE_ID.DIZ", kInnerDiz}}, "ZEROS", 8 << 20, "zip");
  const std::string outer = Zip({{"BOMB.ZIP", bomb}});
  limits = {};
  limits.ratio_from_bytes = 1 << 20;
  limits.ratio = 100;
  answer = Read(outer, Asked(3), limits);
  EXPECT_EQ(answer.test, ArchiveTest::kGaveUp);
  EXPECT_EQ(answer.limit, ArchiveLimit::kRatio);
  EXPECT_FALSE(answer.described);
  EXPECT_EQ(Read(outer, Asked(0), limits).test, ArchiveTest::kPassed);
}

TEST_P(InnerArchiveTest, AMemberThatOnlyLooksLikeAnArchiveIsData) {
  // A program, a gzip'd text, a zip's mark before text: members, not damaged archives.
  const std::string upload = Zip({{"GAME.EXE", "MZ" + WordyText(5'000, 2)},
                                  {"README.GZ", MakeArchive({{"README", "text"}}, "raw", "gzip")},
                                  {"NOTE.TXT", "just text"}});
  ArchiveAnswer answer = Read(upload, Asked(3));
  EXPECT_EQ(answer.test, ArchiveTest::kPassed);
  // A program carrying a damaged zip is a program that holds something, not a damaged
  // archive; carrying a sound one, it is read as one (a self-extracting archive).
  const std::string zip = Zip({{"DATA", WordyText(20'000, 6)}});
  const std::string program = "MZ" + std::string(2'000, '\x90');
  answer = Read(Zip({{"SETUP.EXE", program + FlipMemberByte(zip, "DATA")}}), Asked(3));
  EXPECT_EQ(answer.test, ArchiveTest::kPassed);
  ArchiveQuestion walk = Asked(3);
  walk.members = true;
  answer = Read(Zip({{"SETUP.EXE", program + zip}}), walk);
  EXPECT_EQ(answer.test, ArchiveTest::kPassed);
  ASSERT_FALSE(answer.members.empty());
  EXPECT_EQ(answer.members.back().archive, InMemory());  // a stream cannot seek to its end
  // A 7z inside: sound, though a stream cannot seek in it.
  const std::string seven = MakeArchive({{"FILE_ID.DIZ", kInnerDiz}}, "7zip");
  answer = Read(Zip({{"IN.7Z", seven}}), Asked(3));
  EXPECT_NE(answer.test, ArchiveTest::kFailed);
  if (GetParam().in_memory) {
    EXPECT_EQ(answer.description, kInnerDiz);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, InnerArchiveTest,
                         testing::Values(Mode{"InMemory", true}, Mode{"AsAStream", false}),
                         CaseName());

}  // namespace
