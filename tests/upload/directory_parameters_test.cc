/*
 * Checks how the directory parameters of a command line are settled against the disk: a name that
 * is an existing directory gets a closing separator, and other text stays as it was given. It also
 * checks that the upload directory and the destination are recognised as one directory under
 * different spellings. The fixture builds a small board on a fake disk, and Line turns four
 * directory texts into parameters for the functions tested.
 */
#include "upload/directory_parameters.h"

#include <gtest/gtest.h>

#include "tests/fakes/fake_file_system.h"

namespace {

struct DirectoryParametersTest : ::testing::Test {
  DirectoryParametersTest() {
    for (const char* dir : {"/bbs", "/bbs/upload", "/bbs/files", "/bbs/logs"}) fs.AddDir(dir);
    fs.AddFile("/bbs/USER.LST");
    fs.AddFile("/bbs/files/FILES.DAT");
  }
  DoorParameters Line(const char* upload, const char* files, const char* users, const char* logs) {
    CommandLine line;
    // NameParameters goes by position, so the order matters: index 0 is left empty, the upload
    // directory is 1, the files 2, the users 3 and the logs 8.
    line.params = {"", upload, files, users, "14400", "1", "FILES.DAT", "-", logs};
    return NameParameters(line);
  }
  FakeFileSystem fs;
  Dos dos{fs};
};

TEST_F(DirectoryParametersTest, AnExistingDirectoryGetsItsSeparator) {
  // The fake directory is /bbs/files, so /bbs/FILES is matched without regard to case but keeps
  // its spelling. The two that already end in a separator, either kind, get no second one.
  const DoorParameters settled =
      WithDirectorySeparators(dos, Line("/bbs/upload", "/bbs/FILES", "/bbs/", "\\bbs\\logs\\"));
  EXPECT_EQ(settled.upload_dir, "/bbs/upload/");
  EXPECT_EQ(settled.area_dir, "/bbs/FILES/");
  EXPECT_EQ(settled.users_dir, "/bbs/");
  EXPECT_EQ(settled.logs_dir, "\\bbs\\logs\\");
}

TEST_F(DirectoryParametersTest, WhatNamesNoDirectoryStaysAsItIs) {
  // Four reasons to leave a text alone: no such directory, a file of that name, an empty text, and
  // a parent that does not exist.
  const DoorParameters settled = WithDirectorySeparators(
      dos, Line("/bbs/uploads", "/bbs/files/FILES.DAT", "", "/nowhere/logs"));
  EXPECT_EQ(settled.upload_dir, "/bbs/uploads");
  EXPECT_EQ(settled.area_dir, "/bbs/files/FILES.DAT");
  EXPECT_EQ(settled.users_dir, "");
  EXPECT_EQ(settled.logs_dir, "/nowhere/logs");
  EXPECT_EQ(settled.database_name, "FILES.DAT");  // not a directory parameter
}

TEST_F(DirectoryParametersTest, OneDirectoryHoweverSpelled) {
  for (const char* destination : {"/bbs/upload/", "/bbs/upload/./", "/BBS/UPLOAD/",
                                  "/bbs/files/../upload/", "\\bbs\\upload\\"}) {
    EXPECT_TRUE(UploadIsDestination(dos, Line("/bbs/upload/", destination, "", ""))) << destination;
  }
  EXPECT_FALSE(UploadIsDestination(dos, Line("/bbs/upload/", "/bbs/files/", "", "")));
  EXPECT_FALSE(UploadIsDestination(dos, Line("/bbs/upload/", "/bbs/missing/", "", "")));
  // Equal spelling is not enough: a directory that does not exist is not the destination, even
  // when both parameters name it.
  EXPECT_FALSE(UploadIsDestination(dos, Line("/bbs/missing/", "/bbs/missing/", "", "")));
}

}  // namespace
