/*
 * Checks that a file's identity, its size, hash and archive members, depends on the content and
 * not on how it was packed. The fixture writes bytes into a temporary directory and runs
 * IdentifyContent on the path. The hash is held against the xxhsum program, which must be
 * installed, and the member lists of repacked archives against those of a first ZIP. The ARJ test
 * is skipped where its tools are missing.
 */
#include "content/content_identity.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/archive/archive_reader.h"
#include "platform/fs/real_file_system.h"
#include "tests/support/archive_maker.h"
#include "tests/support/arj_maker.h"
#include "tests/support/temp_dir.h"

namespace {

// Each byte gives two digits, high half first, so 0xA3 becomes a3. The result equals what xxhsum
// prints only while Hash128 keeps its bytes with the most significant first.
std::string Hex(const Hash128& hash) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : hash) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// The first word xxhsum prints for the file: its hash in hex.
std::string XxhsumH2(const std::string& path) {
  // The quotes keep a path with blanks in one piece; the path itself must hold no single quote.
  const std::string command = "xxhsum -H2 '" + path + "' 2>/dev/null";
  // popen starts a shell, so a missing xxhsum does not give a null pipe. It shows as no output:
  // fgets then fails and the result is empty.
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  char line[256] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  if (!read) return {};
  std::string text(line);
  return text.substr(0, text.find(' '));
}

class ContentIdentityTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir.path / name).string();
    // The stream is a temporary, closed at the end of this statement, so the bytes are on file
    // before the path is returned. Writing to a name again replaces the file.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  ContentIdentity Identify(const std::string& path,
                           const std::vector<IgnoredMember>& ignored = {}) {
    ContentIdentity id;
    std::string error;
    // A check that goes on, as ASSERT_TRUE cannot be used in a function that returns a value.
    // After a failure the caller gets whatever was filled in.
    EXPECT_TRUE(IdentifyContent(fs, path, ignored, id, error)) << error;
    return id;
  }
  TempDir dir;
  RealFileSystem fs;
};

TEST_F(ContentIdentityTest, HashIsTheOneXxhsumGives) {
  // Sizes around the hash's own block boundaries and past one read of the file.
  for (size_t size : {size_t{0}, size_t{1}, size_t{240}, size_t{1} << 20, (size_t{3} << 20) + 7}) {
    SCOPED_TRACE(size);
    const std::string bytes = WordyText(size, 1);
    const std::string path = Write(std::string("F").append(std::to_string(size)), bytes);
    const ContentIdentity id = Identify(path);
    ContentIdentity from_bytes;
    HashBytes(bytes, from_bytes.size, from_bytes.hash);
    EXPECT_EQ(from_bytes.size, size);
    EXPECT_EQ(from_bytes.hash, id.hash) << "the bytes read already hash alike";
    EXPECT_EQ(id.size, size);
    EXPECT_FALSE(id.is_archive);
    EXPECT_TRUE(id.members.empty());
    const std::string expected = XxhsumH2(path);
    // Stops here when the tool is missing, so that the message says so and the hashes are not
    // reported as different.
    ASSERT_FALSE(expected.empty()) << "xxhsum (Debian package xxhash) is needed";
    EXPECT_EQ(Hex(id.hash), expected);
  }
}

TEST_F(ContentIdentityTest, RepackedArchivesHaveTheSameMembers) {
  const std::vector<TestMember> members = {
      {"GAME.EXE", WordyText(20000, 1)},
      {"DOCS/README.TXT", WordyText(3000, 2)},
      {"FILE_ID.DIZ", "A fine game"},  // too small to count
  };
  struct Case {
    const char* name;
    std::string format, filter, options;
  };
  const Case cases[] = {
      {"zip deflated", "zip", "", ""},
      {"zip stored", "zip", "", "zip:compression=store"},
      {"7z", "7zip", "", ""},
      {"tar.gz", "ustar", "gzip", ""},
  };
  const ContentIdentity first = Identify(Write("FIRST.ZIP", MakeArchive(members)));
  ASSERT_TRUE(first.is_archive);
  ASSERT_EQ(first.members.size(), 2u);
  // Every archive goes to the same name without an extension, so its format has to be recognised
  // from the bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ContentIdentity id =
        Identify(Write("AGAIN", MakeArchive(members, c.format, c.filter, c.options)));
    EXPECT_TRUE(id.is_archive);
    EXPECT_EQ(id.members, first.members);
  }
  // Reordered, with the board's ad added, and the ad ignored by name (any CRC).
  std::vector<TestMember> with_ad = {members[1], {"BBS-AD.TXT", WordyText(5000, 9)}, members[0]};
  const std::string ad = Write("AD.ZIP", MakeArchive(with_ad));
  // The lower-case name matches BBS-AD.TXT, and CRC 0 stands for any. The lists are equal although
  // the archive holds the files in reverse, so the order of members in an archive must not show in
  // the identity.
  EXPECT_EQ(Identify(ad, {{"bbs-ad.txt", 0}}).members, first.members);
  EXPECT_EQ(Identify(ad).members.size(), 3u);
  // Ignored by name and CRC: another CRC under the name still counts.
  EXPECT_EQ(Identify(ad, {{"BBS-AD.TXT", 1}}).members.size(), 3u);
}

TEST_F(ContentIdentityTest, ArjOfTheSameFilesHasTheSameMembers) {
  if (!ArjToolsInstalled()) GTEST_SKIP() << "arj, lsar and unar are needed";
  const std::vector<TestMember> members = {{"GAME.EXE", WordyText(20000, 1)},
                                           {"DATA.BIN", UnpackableBytes(4000, 2)}};
  const ContentIdentity zip = Identify(Write("A.ZIP", MakeArchive(members)));
  const ContentIdentity arj = Identify(Write("A.ARJ", MakeArj(members)));
  EXPECT_TRUE(arj.is_archive);
  // Makes sure that the comparison below is not one of two empty lists.
  ASSERT_EQ(zip.members.size(), 2u);
  EXPECT_EQ(arj.members, zip.members);
}

TEST_F(ContentIdentityTest, FileThatCannotBeReadIsNoIdentity) {
  ContentIdentity id;
  std::string error;
  EXPECT_FALSE(IdentifyContent(fs, (dir.path / "GONE.ZIP").string(), {}, id, error));
  EXPECT_NE(error.find("GONE.ZIP"), std::string::npos);
}

}  // namespace
