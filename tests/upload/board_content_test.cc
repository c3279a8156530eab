// The run's content checks: the index's area named as [index] lists it, and an upload's
// identity read once, the members from the archive test when it read them.
#include "upload/board_content.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fs/real_file_system.h"
#include "tests/fakes/fake_archive_reader.h"
#include "tests/support/board_tree.h"
#include "upload/archive_checks.h"

namespace fs = std::filesystem;

namespace {

class BoardContentTest : public testing::Test {
 protected:
  BoardContentTest() { WriteFileBytes(tree.upload / "GAME.ZIP", std::string(3000, 'z')); }
  BoardContent Open() { return OpenBoardContent(host, archives, config, tree.Parameters()); }
  std::string Upload() const { return (tree.upload / "GAME.ZIP").string(); }

  BoardTree tree;
  RealFileSystem host;
  FakeArchiveReader archives;
  Config config;
};

TEST_F(BoardContentTest, TheMembersTheArchiveTestReadAreNotReadAgain) {
  ArchiveFindings read;
  read.archive = true;
  read.members_read = true;
  read.members = {{.size = 40'000, .crc32 = 7, .name = "GAME.EXE"},
                  {.size = 30, .crc32 = 8, .name = "FILE_ID.DIZ"},
                  {.size = 2'000, .crc32 = 9, .name = "DATA.DAT"}};
  BoardContent content = Open();
  ContentIdentity identity;
  std::string error;
  ASSERT_TRUE(content.checks.identify(Upload(), &read, identity, error)) << error;
  EXPECT_TRUE(archives.asked.empty());
  EXPECT_EQ(identity.size, 3000u);
  EXPECT_TRUE(identity.is_archive);
  // The description is too small to mean anything.
  EXPECT_EQ(identity.members, (std::vector<MemberPrint>{{2'000, 9}, {40'000, 7}}));

  // Without them the archive is read for its members.
  ContentIdentity again;
  ASSERT_TRUE(content.checks.identify(Upload(), nullptr, again, error)) << error;
  ASSERT_EQ(archives.asked.size(), 1u);
  EXPECT_TRUE(archives.asked[0].question.members);
  EXPECT_EQ(again.hash, identity.hash);
}

TEST_F(BoardContentTest, ASmallFileTheLookReadWholeIsNotReadAgain) {
  ArchiveFindings read;
  read.members_read = true;
  read.read_whole = true;
  read.whole = std::string(3000, 'z');
  fs::remove(Upload());  // a read of it would fail
  BoardContent content = Open();
  ContentIdentity identity;
  std::string error;
  ASSERT_TRUE(content.checks.identify(Upload(), &read, identity, error)) << error;
  EXPECT_TRUE(archives.asked.empty());
  EXPECT_FALSE(identity.is_archive);
  EXPECT_TRUE(identity.members.empty());
  ContentIdentity expected;
  HashBytes(read.whole, expected.size, expected.hash);
  EXPECT_EQ(identity.size, 3000u);
  EXPECT_EQ(identity.hash, expected.hash);
}

TEST_F(BoardContentTest, TheAreaIsNamedAsIndexListsIt) {
  EXPECT_EQ(Open().checks.area, tree.files.string());
  // Listed through a link to it: the same directory, the index's spelling.
  fs::create_directory_symlink(tree.files, tree.root / "area");
  config.index.areas = {(tree.root / "other").string(), (tree.root / "area").string()};
  EXPECT_EQ(Open().checks.area, (tree.root / "area").string());
}

}  // namespace
