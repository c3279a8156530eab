// Path mapping and the whole-file operations, on the in-memory file system.
#include "platform/dos/dos.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "base/ascii.h"
#include "platform/dos/dos_search.h"
#include "platform/dos/dos_step.h"
#include "tests/fakes/fake_file_system.h"

namespace {

// The fixture puts a Dos over a small in-memory tree. A test can change the tree through fs_,
// which goes past dos_ as another process would, and then ask dos_ what it sees, or act through
// dos_ and check the host side in fs_. Relative DOS names resolve from /srv/bbs/work, which the
// constructor makes the current directory.
class DosTest : public testing::Test {
 protected:
  DosTest() {
    fs_.AddFile("/srv/bbs/upload/foo.zip", "12345");
    fs_.AddFile("/srv/bbs/work/b/beta.log", "log");
    fs_.AddDir("/srv/bbs/files");
    EXPECT_EQ(dos_.ChangeDir("/srv/bbs/work"), kDosOk);
  }
  // Must stay declared before dos_: members are built in declaration order, and dos_ is built from
  // fs_.
  FakeFileSystem fs_;
  Dos dos_{fs_};
};

// One row of the mapping table: the path as a DOS program gives it, and the host path and error
// expected back. A row that expects an error also expects an empty host path.
struct MapCase {
  const char* dos_path;
  const char* host_path;
  int error;
};

TEST_F(DosTest, MapResolvesEachComponentInAnyCase) {
  fs_.AddFile("/srv/bbs/Mixed/Case.Txt");
  // Two names that differ only in case show the order of the lookup: x.txt and X.TXT each find
  // their own file, while X.txt matches neither exactly and goes to X.TXT.
  fs_.AddFile("/srv/bbs/exact/X.TXT");
  fs_.AddFile("/srv/bbs/exact/x.txt");
  fs_.AddFile("/srv/bbs/upload/long file name.zip");
  fs_.AddFile("/srv/bbs/upload/readme");
  // A missing last part is no error, since the path may name a file about to be made: new.zip
  // comes back upper-cased as NEW.ZIP in the resolved directory. A missing part before the last is
  // kDosPathNotFound.
  const MapCase cases[] = {
      {"/SRV/BBS/UPLOAD/FOO.ZIP", "/srv/bbs/upload/foo.zip", kDosOk},
      {"\\srv\\bbs\\upload\\Foo.Zip", "/srv/bbs/upload/foo.zip", kDosOk},
      {"C:\\SRV\\BBS\\UPLOAD\\FOO.ZIP", "/srv/bbs/upload/foo.zip", kDosOk},  // drive ignored
      {"B\\BETA.LOG", "/srv/bbs/work/b/beta.log", kDosOk},
      {"b/Beta.log", "/srv/bbs/work/b/beta.log", kDosOk},
      {"C:B\\BETA.LOG", "/srv/bbs/work/b/beta.log", kDosOk},
      {"..\\UPLOAD\\FOO.ZIP", "/srv/bbs/upload/foo.zip", kDosOk},
      {".\\B\\.\\BETA.LOG", "/srv/bbs/work/b/beta.log", kDosOk},
      {"/srv//bbs/upload/FOO.ZIP", "/srv/bbs/upload/foo.zip", kDosOk},
      {"/SRV/BBS/MIXED/CASE.TXT", "/srv/bbs/Mixed/Case.Txt", kDosOk},
      {"/srv/bbs/exact/x.txt", "/srv/bbs/exact/x.txt", kDosOk},  // exact spelling first
      {"/srv/bbs/exact/X.TXT", "/srv/bbs/exact/X.TXT", kDosOk},
      {"/srv/bbs/exact/X.txt", "/srv/bbs/exact/X.TXT", kDosOk},  // then the DOS name
      {"/srv/bbs/upload/LONGFI~1.ZIP", "/srv/bbs/upload/long file name.zip", kDosOk},
      {"/srv/bbs/upload/Long File Name.ZIP", "/srv/bbs/upload/long file name.zip", kDosOk},
      {"/srv/bbs/upload/README", "/srv/bbs/upload/readme", kDosOk},
      {"/srv/bbs/upload/NEW.ZIP", "/srv/bbs/upload/NEW.ZIP", kDosOk},  // missing last part
      {"/srv/bbs/upload/new.zip", "/srv/bbs/upload/NEW.ZIP", kDosOk},
      {"/srv/bbs/upload/", "/srv/bbs/upload", kDosOk},
      {"\\", "/", kDosOk},
      {"", "/srv/bbs/work", kDosOk},
      {"/srv/bbs/nope/FOO.ZIP", "", kDosPathNotFound},
      {"/srv/bbs/upload/foo.zip/X", "", kDosPathNotFound},  // a file on the way
      {"NOPE\\BETA.LOG", "", kDosPathNotFound},
  };
  for (const MapCase& c : cases) {
    // The same dos_ serves all rows, so later rows also run on whatever the earlier ones have left
    // resolved.
    Dos::Mapped mapped = dos_.Map(c.dos_path);
    EXPECT_EQ(mapped.host_path, c.host_path) << c.dos_path;
    EXPECT_EQ(mapped.error, c.error) << c.dos_path;
  }
}

TEST_F(DosTest, UpperCasedParameterReachesLowerCaseFile) {
  // Upper-casing gives /SRV/BBS/UPLOAD/, which no host directory is called, so the mapping has to
  // find each part regardless of case.
  const std::string parameter = UpperAscii("/srv/bbs/upload/");
  EXPECT_EQ(dos_.Map(parameter + "FOO.ZIP").host_path, "/srv/bbs/upload/foo.zip");
}

TEST_F(DosTest, FileExistsCountsDirectoriesAndHiddenFilesAndHonoursWildcards) {
  fs_.AddDir("/srv/bbs/work/Tamber.bug");
  fs_.AddFile("/srv/bbs/upload/.secret");
  EXPECT_TRUE(DosFileExists(dos_, "Tamber.bug"));
  EXPECT_TRUE(DosFileExists(dos_, "TAMBER.BUG"));
  EXPECT_TRUE(DosFileExists(dos_, "/srv/bbs/upload/FOO.ZIP"));
  // The host name .secret begins with a dot, so the file is reached by its alias SECRET~1.
  EXPECT_TRUE(DosFileExists(dos_, "/srv/bbs/upload/SECRET~1"));
  EXPECT_TRUE(DosFileExists(dos_, "/srv/bbs/upload/*.ZIP"));
  // The ? stands for the one letter O and the * for the extension, so FOO.ZIP matches.
  EXPECT_TRUE(DosFileExists(dos_, "/srv/bbs/upload/F?O.*"));
  EXPECT_FALSE(DosFileExists(dos_, "/srv/bbs/upload/*.ARJ"));
  EXPECT_FALSE(DosFileExists(dos_, "/srv/bbs/upload/BAR.ZIP"));
  EXPECT_FALSE(DosFileExists(dos_, "/srv/bbs/nope/FOO.ZIP"));
  // The directory exists, but a path that ends in a separator names no entry in it, so the answer
  // is false.
  EXPECT_FALSE(DosFileExists(dos_, "/srv/bbs/upload/"));
}

TEST_F(DosTest, FileExistsSeesChangesOfOtherProcesses) {
  // Asking first matters: the directory has been looked at while empty, so an answer kept from
  // then would be wrong after the next line.
  EXPECT_FALSE(DosFileExists(dos_, "/srv/bbs/files/FOO.ZIP"));
  fs_.AddFile("/srv/bbs/files/Foo.Zip");
  EXPECT_TRUE(DosFileExists(dos_, "/srv/bbs/files/FOO.ZIP"));
  fs_.Remove("/srv/bbs/files/Foo.Zip");
  EXPECT_FALSE(DosFileExists(dos_, "/srv/bbs/files/FOO.ZIP"));
}

TEST_F(DosTest, AStepReadsTheChangeReportsOnceAsItBegins) {
  EXPECT_FALSE(DosFileExists(dos_, "/srv/bbs/files/FOO.ZIP"));
  fs_.AddFile("/srv/bbs/files/Foo.Zip");  // by another node, before the step
  // The fake counts its calls by operation name. The tests below compare with this count, because
  // the first lookup may already have read the reports.
  const int before = fs_.Count("Changes");
  {
    // The step lasts as long as this block. Foo.Zip, added before it, must be seen inside it, so
    // the reports are read no later than the first lookup.
    DosStep step(dos_);
    EXPECT_TRUE(DosFileExists(dos_, "/srv/bbs/files/FOO.ZIP"));
    EXPECT_EQ(DosRename(dos_, "/SRV/BBS/UPLOAD/FOO.ZIP", "/SRV/BBS/FILES/BAR.ZIP"), kDosOk);
    EXPECT_TRUE(DosFileExists(dos_, "/srv/bbs/files/BAR.ZIP"));  // the step's own change
    // Refused because Foo.Zip already holds that DOS name in the target directory.
    EXPECT_EQ(DosRename(dos_, "/SRV/BBS/FILES/BAR.ZIP", "/SRV/BBS/FILES/FOO.ZIP"),
              kDosAccessDenied);
  }
  // Two lookups and two renames ran inside the step, yet the reports were read once.
  EXPECT_EQ(fs_.Count("Changes"), before + 1);
  fs_.AddFile("/srv/bbs/files/Baz.Zip");  // after it
  // With the step over, a lookup reads the reports for itself again, which is how Baz.Zip is seen
  // and why the count goes up by one more.
  EXPECT_TRUE(DosFileExists(dos_, "/srv/bbs/files/BAZ.ZIP"));
  EXPECT_EQ(fs_.Count("Changes"), before + 2);
}

TEST_F(DosTest, DeleteRemovesTheHostFile) {
  EXPECT_EQ(DosDelete(dos_, "/SRV/BBS/UPLOAD/FOO.ZIP"), kDosOk);
  EXPECT_FALSE(fs_.Exists("/srv/bbs/upload/foo.zip"));
  EXPECT_FALSE(DosFileExists(dos_, "/srv/bbs/upload/FOO.ZIP"));
  // The directory is still there and only the name is gone, so this is file not found; the next
  // line lacks the directory itself and gets path not found.
  EXPECT_EQ(DosDelete(dos_, "/SRV/BBS/UPLOAD/FOO.ZIP"), kDosFileNotFound);
  EXPECT_EQ(DosDelete(dos_, "/SRV/BBS/NOPE/FOO.ZIP"), kDosPathNotFound);
  EXPECT_EQ(DosDelete(dos_, "/SRV/BBS/FILES"), kDosAccessDenied);  // a directory
  fs_.AddFile("/srv/bbs/locked/a.zip");
  // Removing a file changes its directory, so it is the directory's write permission that decides.
  fs_.SetWritable("/srv/bbs/locked", false);
  EXPECT_EQ(DosDelete(dos_, "/srv/bbs/locked/A.ZIP"), kDosAccessDenied);
}

TEST_F(DosTest, RenameMovesAndKeepsTheHostSpelling) {
  EXPECT_EQ(DosRename(dos_, "/SRV/BBS/UPLOAD/FOO.ZIP", "/SRV/BBS/FILES/FOO.ZIP"), kDosOk);
  // The DOS name stays FOO.ZIP across the move, so the host file keeps its lower-case name and is
  // not respelled as the caller wrote it.
  EXPECT_EQ(fs_.Names("/srv/bbs/files"), std::vector<std::string>{"foo.zip"});
  EXPECT_TRUE(fs_.Names("/srv/bbs/upload").empty());
  EXPECT_TRUE(DosFileExists(dos_, "/srv/bbs/files/FOO.ZIP"));
  EXPECT_FALSE(DosFileExists(dos_, "/srv/bbs/upload/FOO.ZIP"));
}

TEST_F(DosTest, RenameToANewNameUsesTheDosName) {
  EXPECT_EQ(DosRename(dos_, "/srv/bbs/upload/foo.zip", "/srv/bbs/files/bar.zip"), kDosOk);
  // Here the DOS name changes, so there is no old spelling to keep: bar.zip, as asked for, is
  // created as BAR.ZIP.
  EXPECT_EQ(fs_.Names("/srv/bbs/files"), std::vector<std::string>{"BAR.ZIP"});
}

TEST_F(DosTest, RenameNeverReplacesATarget) {
  fs_.AddFile("/srv/bbs/files/FOO.ZIP", "old");
  fs_.AddFile("/srv/bbs/files/other.zip", "old");
  EXPECT_EQ(DosRename(dos_, "/srv/bbs/upload/FOO.ZIP", "/srv/bbs/files/FOO.ZIP"), kDosAccessDenied);
  EXPECT_EQ(DosRename(dos_, "/srv/bbs/upload/FOO.ZIP", "/srv/bbs/files/OTHER.ZIP"),
            kDosAccessDenied);  // the target exists under another spelling
  // The contents tell the files apart: both targets must still hold "old" and the source its
  // "12345".
  EXPECT_EQ(fs_.Contents("/srv/bbs/files/FOO.ZIP"), "old");
  EXPECT_EQ(fs_.Contents("/srv/bbs/files/other.zip"), "old");
  EXPECT_EQ(fs_.Contents("/srv/bbs/upload/foo.zip"), "12345");
}

TEST_F(DosTest, RenameErrors) {
  fs_.AddDir("/mnt/other");
  // A device number of its own makes /mnt another file system, across which a rename cannot move a
  // file.
  fs_.SetDevice("/mnt", 2);
  EXPECT_EQ(DosRename(dos_, "/srv/bbs/upload/NONE.ZIP", "/srv/bbs/files/NONE.ZIP"),
            kDosFileNotFound);
  EXPECT_EQ(DosRename(dos_, "/srv/bbs/upload/FOO.ZIP", "/srv/bbs/nope/FOO.ZIP"), kDosPathNotFound);
  EXPECT_EQ(DosRename(dos_, "/srv/bbs/upload/FOO.ZIP", "/mnt/other/FOO.ZIP"), kDosNotSameDevice);
  // Rename does not expand wildcards. FOO.ZIP would match the pattern, but no file bears the name
  // *.ZIP itself.
  EXPECT_EQ(DosRename(dos_, "/srv/bbs/upload/*.ZIP", "/srv/bbs/files/FOO.ZIP"), kDosFileNotFound);
  // Done last, because from here on a rename into this directory fails whatever its names are.
  fs_.SetWritable("/srv/bbs/files", false);
  EXPECT_EQ(DosRename(dos_, "/srv/bbs/upload/FOO.ZIP", "/srv/bbs/files/FOO.ZIP"), kDosAccessDenied);
  EXPECT_TRUE(fs_.Exists("/srv/bbs/upload/foo.zip"));
}

TEST_F(DosTest, LookAtTakesALinkAsItself) {
  fs_.AddLink("/srv/bbs/upload/passwd.zip", "/srv/bbs/upload/foo.zip");
  FsStat stat;
  ASSERT_EQ(DosLookAt(dos_, "/SRV/BBS/UPLOAD/FOO.ZIP", &stat), kDosOk);
  EXPECT_EQ(stat.type, FsType::kFile);
  EXPECT_EQ(stat.size, 5u);
  ASSERT_EQ(DosLookAt(dos_, "/SRV/BBS/UPLOAD/PASSWD.ZIP", &stat), kDosOk);
  // The link points to foo.zip, which is a plain file; kLink shows that the link was not followed.
  EXPECT_EQ(stat.type, FsType::kLink);
  EXPECT_EQ(DosLookAt(dos_, "/SRV/BBS/UPLOAD/NONE.ZIP", &stat), kDosFileNotFound);
  EXPECT_EQ(DosLookAt(dos_, "/SRV/NONE/NONE.ZIP", &stat), kDosPathNotFound);
}

TEST_F(DosTest, NameOnHostGivesAnAliasedFileItsAlias) {
  // This file's own name is FOO.ZIP, so foo.zip beside it can no longer have that DOS name and
  // gets FOO~1.ZIP.
  fs_.AddFile("/srv/bbs/upload/FOO.ZIP", "upper");
  fs_.AddFile("/srv/bbs/upload/long name.zip", "long");
  fs_.AddFile("/srv/bbs/upload/.hidden", "stays hidden");
  // The two files whose host name differs from their DOS name are listed by alias. FOO.ZIP needs
  // none, and .hidden is left out.
  EXPECT_EQ(dos_.AliasedFiles("/SRV/BBS/UPLOAD/"),
            (std::vector<std::string>{"FOO~1.ZIP", "LONGNA~1.ZIP"}));
  // Empties the fake's record of calls, so that the count of renames below starts from zero.
  fs_.calls.clear();
  EXPECT_EQ(DosNameOnHost(dos_, "/SRV/BBS/UPLOAD/FOO.ZIP"), kDosOk);  // its own name
  EXPECT_EQ(fs_.Count("Rename"), 0);
  ASSERT_EQ(DosNameOnHost(dos_, "/SRV/BBS/UPLOAD/FOO~1.ZIP"), kDosOk);
  ASSERT_EQ(DosNameOnHost(dos_, "/SRV/BBS/UPLOAD/LONGNA~1.ZIP"), kDosOk);
  EXPECT_EQ(fs_.Names("/srv/bbs/upload"),
            (std::vector<std::string>{".hidden", "FOO.ZIP", "FOO~1.ZIP", "LONGNA~1.ZIP"}));
  // "12345" was the content of foo.zip, so the alias went to the right one of the two files.
  EXPECT_EQ(fs_.Contents("/srv/bbs/upload/FOO~1.ZIP"), "12345");
  EXPECT_EQ(fs_.Contents("/srv/bbs/upload/LONGNA~1.ZIP"), "long");
  EXPECT_TRUE(dos_.AliasedFiles("/SRV/BBS/UPLOAD/").empty());
  // The names map as before, now to the renamed files.
  EXPECT_EQ(dos_.Map("/SRV/BBS/UPLOAD/FOO~1.ZIP").host_path, "/srv/bbs/upload/FOO~1.ZIP");
  EXPECT_EQ(DosNameOnHost(dos_, "/SRV/BBS/UPLOAD/GONE~1.ZIP"), kDosFileNotFound);
}

TEST_F(DosTest, FileSizeOpensTheFile) {
  uint32_t size = 0;
  EXPECT_EQ(DosFileSize(dos_, "/SRV/BBS/UPLOAD/FOO.ZIP", &size), kDosOk);
  EXPECT_EQ(size, 5u);
  // The size is taken through an open handle, and the matching Close shows that the handle is not
  // leaked.
  EXPECT_EQ(fs_.Count("Open"), 1);
  EXPECT_EQ(fs_.Count("Close"), 1);
  EXPECT_EQ(DosFileSize(dos_, "/SRV/BBS/UPLOAD/NONE.ZIP", &size), kDosFileNotFound);
  EXPECT_EQ(DosFileSize(dos_, "/SRV/BBS/NOPE/NONE.ZIP", &size), kDosPathNotFound);
  // A directory cannot be opened as a file, so asking its size is refused and does not give 0.
  EXPECT_EQ(DosFileSize(dos_, "/SRV/BBS/FILES", &size), kDosAccessDenied);
  // Leaves the fake no handle to give, so the open fails although the file exists.
  fs_.max_open = 0;
  EXPECT_EQ(DosFileSize(dos_, "/SRV/BBS/UPLOAD/FOO.ZIP", &size), kDosTooManyOpenFiles);
}

TEST_F(DosTest, ChangeDirAndCurrentDir) {
  EXPECT_EQ(dos_.CurrentDir(), "/srv/bbs/work");
  // An empty path and a bare drive both succeed and leave the current directory as it was.
  EXPECT_EQ(dos_.ChangeDir(""), kDosOk);
  EXPECT_EQ(dos_.ChangeDir("C:"), kDosOk);  // the one drive
  EXPECT_EQ(dos_.CurrentDir(), "/srv/bbs/work");
  EXPECT_EQ(dos_.ChangeDir("C:\\SRV\\BBS\\UPLOAD\\"), kDosOk);
  EXPECT_EQ(dos_.CurrentDir(), "/srv/bbs/upload");
  EXPECT_EQ(dos_.Map("FOO.ZIP").host_path, "/srv/bbs/upload/foo.zip");
  // Taken from /srv/bbs/upload: up one level, then down into work and b, and kept in the host's
  // spelling.
  EXPECT_EQ(dos_.ChangeDir("..\\WORK\\B"), kDosOk);
  EXPECT_EQ(dos_.CurrentDir(), "/srv/bbs/work/b");
  EXPECT_EQ(dos_.ChangeDir("C:\\NOPE"), kDosPathNotFound);
  EXPECT_EQ(dos_.ChangeDir("BETA.LOG"), kDosPathNotFound);  // a file
  // Neither failed change moved the current directory.
  EXPECT_EQ(dos_.CurrentDir(), "/srv/bbs/work/b");
  // The file system's own current directory has to follow, not just the one that Dos reports.
  std::string host;
  fs_.CurrentDir(&host);
  EXPECT_EQ(host, "/srv/bbs/work/b");
}

// A directory the file system could not look at or list for a fault (a read fault, no
// memory) is no missing directory and no empty one: the fault comes out as it is.
struct LookupFaultCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores
  // and must differ from row to row.
  const char* name;
  const char* failing;  // the fake's operation that fails once
  int error;            // the host's
  int dos_error;
};

// Adds a parameter to the DosTest fixture, so each row runs on a newly built tree.
class LookupFault : public DosTest, public testing::WithParamInterface<LookupFaultCase> {};

TEST_P(LookupFault, IsReportedAsItIs) {
  Dos fresh(fs_);  // nothing resolved or listed yet
  // Set only after fresh is built, so that the fault hits the lookup below.
  fs_.fail_next[GetParam().failing] = GetParam().error;
  // The fault has to be met by a call that uses the failing operation: Map looks at path parts
  // with Stat, while FindFirst lists the directory. The string_view compares the text; two plain
  // char pointers would compare addresses.
  if (std::string_view(GetParam().failing) == "Stat") {
    EXPECT_EQ(fresh.Map("/srv/bbs/upload/FOO.ZIP").error, GetParam().dos_error);
  } else {
    DosSearch search(fresh);
    DosDirEntry found;
    EXPECT_EQ(search.FindFirst("/srv/bbs/upload/*.*", 0x3F, &found), GetParam().dos_error);
  }
  // The fault must not be remembered: the same Dos, asked again once the fault has passed, finds
  // the file.
  EXPECT_EQ(fresh.Map("/srv/bbs/upload/FOO.ZIP").host_path, "/srv/bbs/upload/foo.zip");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LookupFault,
    testing::Values(LookupFaultCase{"ReadFaultOfALook", "Stat", EIO, kDosReadFault},
                    LookupFaultCase{"NoMemoryForALook", "Stat", ENOMEM, kDosOutOfMemory},
                    LookupFaultCase{"ReadFaultOfAListing", "List", EIO, kDosReadFault}),
    [](const testing::TestParamInfo<LookupFaultCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
