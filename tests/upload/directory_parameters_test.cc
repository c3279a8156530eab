/*
 * Checks two helpers on a command line's directory parameters: one adds a missing separator at the
 * end, the other tells whether the upload and files parameters are the same directory. Both look
 * directories up through a Dos over a fake file system that the fixture fills.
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
  CommandLine Line(const char* upload, const char* files, const char* users, const char* logs) {
    CommandLine line;
    // The four directories land at 1, 2, 3 and 8, the places the tests read back.
    line.params = {"", upload, files, users, "14400", "1", "FILES.DAT", "-", logs};
    return line;
  }
  FakeFileSystem fs;
  // Declared after fs, since it is built on it and members are initialised in order.
  Dos dos{fs};
};

// /bbs/FILES was added as /bbs/files: the lookup ignores case, but the caller's spelling is kept.
TEST_F(DirectoryParametersTest, AnExistingDirectoryGetsItsSeparator) {
  const CommandLine settled =
      WithDirectorySeparators(dos, Line("/bbs/upload", "/bbs/FILES", "/bbs/", "\\bbs\\logs\\"));
  EXPECT_EQ(settled[1], "/bbs/upload/");
  EXPECT_EQ(settled[2], "/bbs/FILES/");
  EXPECT_EQ(settled[3], "/bbs/");
  EXPECT_EQ(settled[8], "\\bbs\\logs\\");
}

TEST_F(DirectoryParametersTest, WhatNamesNoDirectoryStaysAsItIs) {
  const CommandLine settled = WithDirectorySeparators(
      dos, Line("/bbs/uploads", "/bbs/files/FILES.DAT", "", "/nowhere/logs"));
  EXPECT_EQ(settled[1], "/bbs/uploads");
  EXPECT_EQ(settled[2], "/bbs/files/FILES.DAT");
  EXPECT_EQ(settled[3], "");
  EXPECT_EQ(settled[8], "/nowhere/logs");
  EXPECT_EQ(settled[6], "FILES.DAT");  // not a directory parameter
}

TEST_F(DirectoryParametersTest, OneDirectoryHoweverSpelled) {
  for (const char* destination : {"/bbs/upload/", "/bbs/upload/./", "/BBS/UPLOAD/",
                                  "/bbs/files/../upload/", "\\bbs\\upload\\"}) {
    EXPECT_TRUE(UploadIsDestination(dos, Line("/bbs/upload/", destination, "", ""))) << destination;
  }
  EXPECT_FALSE(UploadIsDestination(dos, Line("/bbs/upload/", "/bbs/files/", "", "")));
  EXPECT_FALSE(UploadIsDestination(dos, Line("/bbs/upload/", "/bbs/missing/", "", "")));
  // Equal spelling is not enough: a directory that does not exist matches nothing, not even
  // itself.
  EXPECT_FALSE(UploadIsDestination(dos, Line("/bbs/missing/", "/bbs/missing/", "", "")));
}

}  // namespace
