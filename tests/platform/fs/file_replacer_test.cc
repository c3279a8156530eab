/*
 * Runs the replacer on real files in a temporary directory and looks at what is left there
 * afterwards. A replaced file must hold just the new bytes, with the mode the umask gives, and a
 * failed call must leave the directory as it was. Counting the directory's entries is how a
 * leftover temporary file would show.
 */
#include "platform/fs/file_replacer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(FileReplacerTest, ReplacesTheWholeFileAndLeavesNothingElse) {
  TempDir dir;
  const fs::path path = dir.path / "result.json";
  WriteFileBytes(path, "an older and longer document");
  RealFileReplacer replacer;
  ASSERT_EQ(replacer.Replace(path.string(), "{}\n"), 0);
  EXPECT_EQ(ReadFileBytes(path), "{}\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
  // Made as the user's other files are, not private to the door.
  const mode_t mask = umask(0);
  // umask can only be read by setting it, so the old one is put back at once. With a mask of 022
  // the file must have mode 0644.
  umask(mask);
  EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(0666 & ~mask));
}

TEST(FileReplacerTest, AMissingDirectoryFailsAndMakesNothing) {
  TempDir dir;
  RealFileReplacer replacer;
  EXPECT_EQ(replacer.Replace((dir.path / "none" / "result.json").string(), "{}"), ENOENT);
  EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST(FileReplacerTest, APathThatIsADirectoryKeepsItAndLeavesNoTemporaryFile) {
  TempDir dir;
  fs::create_directory(dir.path / "result.json");
  RealFileReplacer replacer;
  EXPECT_NE(replacer.Replace((dir.path / "result.json").string(), "{}"), 0);
  EXPECT_TRUE(fs::is_directory(dir.path / "result.json"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

}  // namespace
