// The directory indexes: how often the host is asked, changes made by other processes,
// and the aliases of names DOS cannot hold.
#include <gtest/gtest.h>

#include "platform/dos/dos.h"
#include "platform/dos/dos_search.h"
#include "platform/dos/dos_step.h"
#include "tests/fakes/fake_file_system.h"

namespace {

std::vector<std::string> Scan(Dos& dos, std::string_view pattern) {
  std::vector<std::string> names;
  DosSearch search(dos);
  DosDirEntry found;
  for (int error = search.FindFirst(pattern, 0x20, &found); error == kDosOk;
       error = search.FindNext(&found)) {
    names.push_back(found.name);
  }
  return names;
}

// Files every upload as the filing run does: a duplicate is deleted, any other file
// moved under its scanned name. Returns the names filed.
std::vector<std::string> File(Dos& dos, const std::string& upload, const std::string& dest) {
  std::vector<std::string> filed;
  DosSearch search(dos);
  DosDirEntry found;
  for (int error = search.FindFirst(upload + "*.*", 0x20, &found); error == kDosOk;
       error = search.FindNext(&found)) {
    if (DosFileExists(dos, dest + found.name)) {
      EXPECT_EQ(DosDelete(dos, upload + found.name), kDosOk);
    } else {
      EXPECT_EQ(DosRename(dos, upload + found.name, dest + found.name), kDosOk) << found.name;
      filed.push_back(found.name);
    }
  }
  return filed;
}

class DosIndexTest : public testing::Test {
 protected:
  DosIndexTest() {
    fs_.AddDir("/up");
    fs_.AddDir("/area");
  }
  FakeFileSystem fs_;
  Dos dos_{fs_};
};

TEST_F(DosIndexTest, LookupsReadADirectoryOnce) {
  for (int i = 0; i < 2000; ++i) fs_.AddFile("/area/f" + std::to_string(i) + ".zip");
  for (int i = 0; i < 200; ++i) fs_.AddFile("/up/u" + std::to_string(i) + ".zip");
  fs_.calls.clear();
  EXPECT_EQ(File(dos_, "/UP/", "/AREA/").size(), 200u);
  // Once each: the root (to find "up" and "area" for "UP" and "AREA"), the upload
  // directory and the area.
  EXPECT_EQ(fs_.Count("List"), 3);
  EXPECT_TRUE(DosFileExists(dos_, "/AREA/U7.ZIP"));
  EXPECT_TRUE(DosFileExists(dos_, "/AREA/F1999.ZIP"));
  EXPECT_FALSE(DosFileExists(dos_, "/AREA/F2000.ZIP"));
  EXPECT_EQ(fs_.Count("List"), 3);
  // Per file: a few stats and one read of the change reports, never a listing.
  EXPECT_LT(fs_.calls.size(), 200u * 12);
}

TEST_F(DosIndexTest, ChangesOfAnotherNodeAreSeenWithoutReadingAgain) {
  fs_.AddFile("/area/old.zip");
  EXPECT_FALSE(DosFileExists(dos_, "/area/NEW.ZIP"));
  fs_.AddFile("/area/new.zip");  // another node files into the area
  EXPECT_TRUE(DosFileExists(dos_, "/area/NEW.ZIP"));
  fs_.Remove("/area/old.zip");
  EXPECT_FALSE(DosFileExists(dos_, "/area/OLD.ZIP"));
  EXPECT_EQ(fs_.Count("List /area"), 1);
}

TEST_F(DosIndexTest, UnwatchedDirectoryIsReadAgainOnlyForOthersChanges) {
  fs_.can_watch = false;
  fs_.AddFile("/up/a.zip");
  fs_.AddFile("/up/b.zip");
  fs_.AddFile("/area/old.zip");
  EXPECT_EQ(File(dos_, "/up/", "/area/"), (std::vector<std::string>{"A.ZIP", "B.ZIP"}));
  EXPECT_EQ(fs_.Count("List /area"), 1);  // our own moves keep the index current
  fs_.AddFile("/area/Other.Zip");
  EXPECT_TRUE(DosFileExists(dos_, "/area/OTHER.ZIP"));
  EXPECT_EQ(fs_.Count("List /area"), 2);
}

TEST_F(DosIndexTest, StoppedFollowingEndsEveryWatchAndLooksAtTheHostAgain) {
  fs_.stamps_frozen = true;  // what follows falls in the clock tick of the listings
  fs_.AddFile("/area/old.zip");
  ASSERT_EQ(dos_.IndexDirectory("/area/"), kDosOk);
  ASSERT_EQ(dos_.IndexDirectory("/up/"), kDosOk);
  ASSERT_TRUE(dos_.FollowsChanges("/area/"));
  const int watches = fs_.Count("Watch");
  dos_.StopFollowingChanges();
  EXPECT_EQ(fs_.Count("UnwatchAll"), 1);
  EXPECT_FALSE(dos_.FollowsChanges("/area/"));
  fs_.AddFile("/area/new.zip");  // another node, reported to no one
  EXPECT_TRUE(DosFileExists(dos_, "/area/NEW.ZIP"));
  EXPECT_TRUE(DosFileExists(dos_, "/area/OLD.ZIP"));
  fs_.AddDir("/more");
  EXPECT_FALSE(dos_.FollowsChanges("/more/"));
  EXPECT_EQ(fs_.Count("Watch"), watches);  // none made again
}

// The description pass opens the area's database by its name: a directory of 1,000,000
// files is not read again for it once the watches end.
TEST_F(DosIndexTest, AfterFollowingStopsAFileOfItsExactNameIsConfirmedNotListed) {
  fs_.stamps_frozen = true;
  fs_.AddFile("/area/FILES.DAT");
  fs_.AddFile("/area/old.zip");
  ASSERT_EQ(dos_.IndexDirectory("/area/"), kDosOk);
  dos_.StopFollowingChanges();
  const int listings = fs_.Count("List /area");
  EXPECT_TRUE(DosFileExists(dos_, "/area/FILES.DAT"));
  EXPECT_TRUE(DosFileExists(dos_, "/area/FILES.DAT"));
  EXPECT_EQ(fs_.Count("List /area"), listings);
  // Gone, or only found under another spelling: the directory is read again.
  fs_.Remove("/area/FILES.DAT");
  EXPECT_FALSE(DosFileExists(dos_, "/area/FILES.DAT"));
  EXPECT_EQ(fs_.Count("List /area"), listings + 1);
}

TEST_F(DosIndexTest, AfterFollowingStopsANameOfAnotherKindNowIsListedAgain) {
  fs_.stamps_frozen = true;
  fs_.AddFile("/area/FILES.DAT");
  ASSERT_EQ(dos_.IndexDirectory("/area/"), kDosOk);
  dos_.StopFollowingChanges();
  const int listings = fs_.Count("List /area");
  fs_.Remove("/area/FILES.DAT");
  fs_.AddDir("/area/FILES.DAT");  // in its place, unreported
  EXPECT_TRUE(DosFileExists(dos_, "/area/FILES.DAT"));
  EXPECT_EQ(fs_.Count("List /area"), listings + 1);  // the entry's kind comes from the host
  EXPECT_EQ(DosDelete(dos_, "/area/FILES.DAT"), kDosAccessDenied);
}

TEST_F(DosIndexTest, AFileThatWentUnnoticedIsNotTakenForADuplicate) {
  fs_.can_watch = false;
  fs_.stamps_frozen = true;  // the removal falls in the clock tick of the last listing
  fs_.AddFile("/area/foo.zip");
  EXPECT_TRUE(DosFileExists(dos_, "/area/FOO.ZIP"));
  fs_.Remove("/area/foo.zip");
  EXPECT_FALSE(DosFileExists(dos_, "/area/FOO.ZIP"));  // the entry is confirmed on the host
  EXPECT_EQ(fs_.Count("List /area"), 2);
}

TEST_F(DosIndexTest, AFileThatCameUnnoticedIsNeverReplaced) {
  fs_.can_watch = false;
  fs_.stamps_frozen = true;
  fs_.AddFile("/up/foo.zip", "upload");
  EXPECT_FALSE(DosFileExists(dos_, "/area/FOO.ZIP"));
  fs_.AddFile("/area/FOO.ZIP", "theirs");  // unnoticed: same stamp, no report
  EXPECT_EQ(DosRename(dos_, "/up/FOO.ZIP", "/area/FOO.ZIP"), kDosAccessDenied);
  EXPECT_EQ(fs_.Contents("/area/FOO.ZIP"), "theirs");
  EXPECT_EQ(fs_.Contents("/up/foo.zip"), "upload");
}

TEST_F(DosIndexTest, ADirectoryWhoseSizeChangedIsReadAgain) {
  fs_.can_watch = false;
  fs_.stamps_frozen = true;  // the change falls in the clock tick of the last listing
  fs_.directory_sizes = true;
  EXPECT_FALSE(DosFileExists(dos_, "/area/NEW.ZIP"));
  fs_.AddFile("/area/new.zip");
  EXPECT_TRUE(DosFileExists(dos_, "/area/NEW.ZIP"));
}

// On a network file system nothing reports another machine's changes, and the stamp may
// be one the kernel cached (frozen here): within a step the directory is as last read,
// with our own changes, until the step asks for it to be read again.
class SharedDirectoryTest : public DosIndexTest {
 protected:
  SharedDirectoryTest() {
    fs_.can_watch = false;
    fs_.local = false;
    fs_.stamps_frozen = true;
  }
};

TEST_F(SharedDirectoryTest, AStepSeesWhatOtherMachinesFiledOnceItReadsAgain) {
  fs_.AddFile("/up/a.zip", "ours");
  fs_.AddFile("/up/b.zip", "ours");
  ASSERT_EQ(dos_.IndexDirectory("/area/"), kDosOk);
  EXPECT_FALSE(dos_.FollowsChanges("/area/"));
  fs_.AddFile("/area/A.ZIP", "theirs");
  {
    DosStep step(dos_);
    EXPECT_FALSE(DosFileExists(dos_, "/area/A.ZIP"));  // as read
    dos_.ReadAgain("/area/");
    EXPECT_TRUE(DosFileExists(dos_, "/area/A.ZIP"));
    EXPECT_EQ(DosDelete(dos_, "/up/A.ZIP"), kDosOk);
  }
  {
    DosStep step(dos_);
    EXPECT_FALSE(DosFileExists(dos_, "/area/B.ZIP"));
    EXPECT_EQ(DosRename(dos_, "/up/B.ZIP", "/area/B.ZIP"), kDosOk);
    EXPECT_TRUE(DosFileExists(dos_, "/area/B.ZIP"));
  }
  EXPECT_EQ(fs_.Contents("/area/A.ZIP"), "theirs");
  EXPECT_EQ(fs_.Contents("/area/b.zip"), "ours");  // keeps its host spelling
  // Read at the start and when asked; outside steps the stamp decides, as for a local
  // directory.
  EXPECT_EQ(fs_.Count("List /area"), 2);
  EXPECT_TRUE(DosFileExists(dos_, "/area/B.ZIP"));
  EXPECT_EQ(fs_.Count("List /area"), 2);
}

TEST_F(SharedDirectoryTest, AnAliasAnotherMachineGaveMeanwhileIsReplaced) {
  fs_.AddFile("/up/long name.zip", "ours");
  ASSERT_EQ(dos_.IndexDirectory("/area/"), kDosOk);
  EXPECT_EQ(Scan(dos_, "/up/*.*"), std::vector<std::string>{"LONGNA~1.ZIP"});
  fs_.AddFile("/area/LONGNA~1.ZIP", "theirs");
  DosStep step(dos_);
  dos_.ReadAgain("/area/");
  std::string name = dos_.CurrentName("/up/", "LONGNA~1.ZIP");
  EXPECT_EQ(name, "LONGNA~2.ZIP");
  EXPECT_FALSE(DosFileExists(dos_, "/area/" + name));
  EXPECT_EQ(DosRename(dos_, "/up/" + name, "/area/" + name), kDosOk);
  EXPECT_EQ(fs_.Contents("/area/LONGNA~1.ZIP"), "theirs");
  EXPECT_EQ(fs_.Contents("/area/LONGNA~2.ZIP"), "ours");
}

TEST_F(DosIndexTest, LostChangeReportsMakeTheIndexBeReadAgain) {
  EXPECT_FALSE(DosFileExists(dos_, "/area/NEW.ZIP"));
  fs_.AddFile("/area/new.zip");
  fs_.LoseChanges();
  EXPECT_TRUE(DosFileExists(dos_, "/area/NEW.ZIP"));
  EXPECT_EQ(fs_.Count("List /area"), 2);
}

TEST_F(DosIndexTest, AliasesNameNoEntryOfTheDestination) {
  fs_.AddFile("/area/LONGNA~1.ZIP", "older");
  fs_.AddFile("/up/long name.zip", "upload");
  ASSERT_EQ(dos_.IndexDirectory("/AREA/"), kDosOk);
  EXPECT_EQ(File(dos_, "/up/", "/area/"), std::vector<std::string>{"LONGNA~2.ZIP"});
  EXPECT_EQ(fs_.Contents("/area/LONGNA~1.ZIP"), "older");
  EXPECT_EQ(fs_.Contents("/area/LONGNA~2.ZIP"), "upload");
  EXPECT_TRUE(fs_.Names("/up").empty());
}

TEST_F(DosIndexTest, NamesEqualInUpperCaseAreAllFiled) {
  fs_.AddFile("/up/FOO.ZIP", "1");
  fs_.AddFile("/up/Foo.zip", "2");
  fs_.AddFile("/up/foo.zip", "3");
  EXPECT_EQ(Scan(dos_, "/up/*.*"), (std::vector<std::string>{"FOO.ZIP", "FOO~1.ZIP", "FOO~2.ZIP"}));
  EXPECT_EQ(File(dos_, "/up/", "/area/").size(), 3u);
  EXPECT_EQ(fs_.Contents("/area/FOO.ZIP"), "1");
  EXPECT_EQ(fs_.Contents("/area/FOO~1.ZIP"), "2");
  EXPECT_EQ(fs_.Contents("/area/FOO~2.ZIP"), "3");
}

TEST_F(DosIndexTest, NamesDosCannotHoldAreFiledUnderLegalAliases) {
  const char* names[] = {"long name one.zip", "long name two.zip", "bell\a.txt", "a;b,c.zip",
                         "caf\xc3\xa9.zip",   "con.txt",           ".profile",   "x.tar.gz"};
  for (const char* name : names) fs_.AddFile(std::string("/up/") + name, name);
  std::vector<std::string> filed = File(dos_, "/up/", "/area/");
  EXPECT_EQ(filed,
            (std::vector<std::string>{"A_B_C~1.ZIP", "BELL_~1.TXT", "CAFE~1.ZIP", "CON~1.TXT",
                                      "LONGNA~1.ZIP", "LONGNA~2.ZIP", "XTAR~1.GZ"}));
  // Each filed name names the file that was uploaded under it; the hidden one stays.
  EXPECT_EQ(fs_.Contents("/area/LONGNA~1.ZIP"), "long name one.zip");
  EXPECT_EQ(fs_.Contents("/area/BELL_~1.TXT"), "bell\a.txt");
  EXPECT_EQ(fs_.Names("/up"), std::vector<std::string>{".profile"});
  for (const std::string& name : filed) {
    for (char c : name) EXPECT_TRUE(c > ' ' && c < 0x7F) << name;
  }
}

TEST_F(DosIndexTest, AliasesStayWhenAnotherProcessAddsAClashingName) {
  for (bool watch : {true, false}) {
    FakeFileSystem fs;
    fs.can_watch = watch;
    fs.AddFile("/up/long name.zip", "mine");
    Dos dos(fs);
    EXPECT_EQ(Scan(dos, "/up/*.*"), std::vector<std::string>{"LONGNA~1.ZIP"});
    fs.AddFile("/up/longna~1.zip", "theirs");
    EXPECT_EQ(Scan(dos, "/up/*.*"), (std::vector<std::string>{"LONGNA~1.ZIP", "LONGNA~2.ZIP"}));
    EXPECT_EQ(dos.Map("/up/LONGNA~1.ZIP").host_path, "/up/long name.zip");
    EXPECT_EQ(dos.Map("/up/LONGNA~2.ZIP").host_path, "/up/longna~1.zip");
    EXPECT_EQ(dos.CurrentName("/up/", "LONGNA~1.ZIP"), "LONGNA~1.ZIP");
  }
}

// A second node, whose scan gave its own upload the same alias, moves that file into the
// area after this node's scan: the alias is no longer free there.
TEST_F(DosIndexTest, AnAliasTakenInTheAreaSinceTheScanIsReplaced) {
  for (bool watch : {true, false}) {
    SCOPED_TRACE(watch ? "watched" : "not watched");
    FakeFileSystem fs;
    fs.can_watch = watch;
    fs.AddDir("/area");
    fs.AddFile("/up/setup_version2.zip", "mine");
    Dos dos(fs);
    ASSERT_EQ(dos.IndexDirectory("/AREA/"), kDosOk);
    EXPECT_EQ(Scan(dos, "/UP/*.*"), std::vector<std::string>{"SETUP_~1.ZIP"});
    fs.AddFile("/area/SETUP_~1.ZIP", "theirs");
    std::string name = dos.CurrentName("/UP/", "SETUP_~1.ZIP");
    EXPECT_EQ(name, "SETUP_~2.ZIP");
    EXPECT_EQ(dos.CurrentName("/UP/", name), name);  // kept from now on
    EXPECT_EQ(dos.Map("/UP/" + name).host_path, "/up/setup_version2.zip");
    EXPECT_EQ(dos.Map("/UP/SETUP_~1.ZIP").host_path, "/up/SETUP_~1.ZIP");  // names nothing
    EXPECT_EQ(Scan(dos, "/UP/*.*"), std::vector<std::string>{name});
    EXPECT_FALSE(DosFileExists(dos, "/AREA/" + name));
    ASSERT_EQ(DosRename(dos, "/UP/" + name, "/AREA/" + name), kDosOk);
    EXPECT_EQ(fs.Contents("/area/SETUP_~2.ZIP"), "mine");
    EXPECT_EQ(fs.Contents("/area/SETUP_~1.ZIP"), "theirs");
  }
}

// An upload that an earlier run named by its alias on the host, when the area meanwhile
// holds a file of that name from another node: it is given the next free alias, not
// taken for that file's duplicate.
TEST_F(DosIndexTest, AHostNameOfAnAliasFormTakenInTheAreaIsGivenANewAlias) {
  fs_.AddFile("/area/SETUP_~1.ZIP", "theirs");
  fs_.AddFile("/up/SETUP_~1.ZIP", "mine");
  ASSERT_EQ(dos_.IndexDirectory("/AREA/"), kDosOk);
  EXPECT_EQ(Scan(dos_, "/UP/*.*"), std::vector<std::string>{"SETUP_~1.ZIP"});
  std::string name = dos_.CurrentName("/UP/", "SETUP_~1.ZIP");
  EXPECT_EQ(name, "SETUP_~2.ZIP");
  EXPECT_EQ(dos_.Map("/UP/" + name).host_path, "/up/SETUP_~1.ZIP");
  ASSERT_EQ(DosNameOnHost(dos_, "/UP/" + name), kDosOk);
  EXPECT_EQ(fs_.Contents("/up/SETUP_~2.ZIP"), "mine");
}

TEST_F(DosIndexTest, ANameThatIsNoAliasComesBackWithoutALookAtTheHost) {
  fs_.AddFile("/up/foo.zip");
  fs_.AddFile("/up/a~1.zip");  // a host name that only looks like an alias
  fs_.AddFile("/up/long name.zip");
  ASSERT_EQ(Scan(dos_, "/UP/*.*"),
            (std::vector<std::string>{"A~1.ZIP", "FOO.ZIP", "LONGNA~1.ZIP"}));
  fs_.AddFile("/area/A~1.ZIP");
  fs_.calls.clear();
  EXPECT_EQ(dos_.CurrentName("/UP/", "FOO.ZIP"), "FOO.ZIP");
  EXPECT_TRUE(fs_.calls.empty());
  EXPECT_EQ(dos_.CurrentName("/UP/", "A~1.ZIP"), "A~1.ZIP");
  EXPECT_EQ(dos_.CurrentName("/UP/", "LONGNA~1.ZIP"), "LONGNA~1.ZIP");  // still free
}

TEST_F(DosIndexTest, AliasesAreNumberedInNameOrder) {
  // Listed in no order (the fake lists backwards), numbered past one digit.
  for (int i = 12; i >= 1; --i) fs_.AddFile("/up/long name " + std::to_string(100 + i) + ".zip");
  fs_.AddFile("/up/LONGNA~3.ZIP");  // a legal name: the alias skips it
  std::vector<std::string> scan = Scan(dos_, "/up/*.*");
  EXPECT_EQ(scan.size(), 13u);
  EXPECT_EQ(dos_.Map("/up/LONGNA~1.ZIP").host_path, "/up/long name 101.zip");
  EXPECT_EQ(dos_.Map("/up/LONGNA~2.ZIP").host_path, "/up/long name 102.zip");
  EXPECT_EQ(dos_.Map("/up/LONGNA~3.ZIP").host_path, "/up/LONGNA~3.ZIP");
  EXPECT_EQ(dos_.Map("/up/LONGNA~4.ZIP").host_path, "/up/long name 103.zip");
  EXPECT_EQ(dos_.Map("/up/LONGN~13.ZIP").host_path, "/up/long name 112.zip");
}

// Another process deletes a file shown under an alias and puts it back: the same host
// name gets the same alias again, another spelling a new one, as the first alias stays
// the first file's for the run.
TEST_F(DosIndexTest, AFileRemovedAndAddedAgainKeepsItsAlias) {
  for (bool watch : {true, false}) {
    SCOPED_TRACE(watch ? "watched" : "not watched");
    FakeFileSystem fs;
    fs.can_watch = watch;
    fs.AddFile("/up/long name.zip", "1");
    fs.AddFile("/up/other.zip");
    Dos dos(fs);
    EXPECT_EQ(Scan(dos, "/up/*.*"), (std::vector<std::string>{"LONGNA~1.ZIP", "OTHER.ZIP"}));
    fs.Remove("/up/long name.zip");
    EXPECT_FALSE(DosFileExists(dos, "/up/LONGNA~1.ZIP"));
    fs.AddFile("/up/Long Name.zip", "2");
    EXPECT_EQ(Scan(dos, "/up/*.*"), (std::vector<std::string>{"LONGNA~2.ZIP", "OTHER.ZIP"}));
    fs.Remove("/up/Long Name.zip");
    fs.AddFile("/up/long name.zip", "3");
    EXPECT_EQ(Scan(dos, "/up/*.*"), (std::vector<std::string>{"LONGNA~1.ZIP", "OTHER.ZIP"}));
    EXPECT_EQ(dos.Map("/up/LONGNA~1.ZIP").host_path, "/up/long name.zip");
    EXPECT_EQ(dos.Map("/up/longna~2.zip").host_path, "/up/LONGNA~2.ZIP");  // names nothing
  }
}

// Names that clash in upper case, in a directory read again: what was shown stays, a
// newcomer is given an alias, and one of them removed frees nothing shown.
TEST_F(DosIndexTest, ClashingNamesKeepWhatTheyWereShownAsWhenReadAgain) {
  fs_.can_watch = false;
  fs_.AddFile("/up/foo.zip", "lower");
  EXPECT_EQ(Scan(dos_, "/up/*.*"), std::vector<std::string>{"FOO.ZIP"});
  fs_.AddFile("/up/FOO.ZIP", "upper");  // first in byte order, but FOO.ZIP was shown
  fs_.AddFile("/up/Foo.Zip", "mixed");
  // In host name order: FOO.ZIP, Foo.Zip, foo.zip.
  EXPECT_EQ(Scan(dos_, "/up/*.*"), (std::vector<std::string>{"FOO~1.ZIP", "FOO~2.ZIP", "FOO.ZIP"}));
  EXPECT_EQ(dos_.Map("/up/FOO.ZIP").host_path, "/up/FOO.ZIP");  // the exact spelling first
  EXPECT_EQ(dos_.Map("/up/Foo.zip").host_path, "/up/foo.zip");  // then the DOS name
  EXPECT_EQ(dos_.Map("/up/FOO~1.ZIP").host_path, "/up/FOO.ZIP");
  EXPECT_EQ(dos_.Map("/up/FOO~2.ZIP").host_path, "/up/Foo.Zip");
  fs_.Remove("/up/foo.zip");
  EXPECT_EQ(Scan(dos_, "/up/*.*"), (std::vector<std::string>{"FOO~1.ZIP", "FOO~2.ZIP"}));
}

TEST_F(DosIndexTest, AMovedDirectoryIsResolvedAgain) {
  fs_.AddFile("/up/sub/a.zip");
  EXPECT_TRUE(DosFileExists(dos_, "/UP/SUB/A.ZIP"));
  ASSERT_EQ(DosRename(dos_, "/UP/SUB", "/UP/Other"), kDosOk);
  EXPECT_FALSE(DosFileExists(dos_, "/UP/SUB/A.ZIP"));
  EXPECT_TRUE(DosFileExists(dos_, "/UP/OTHER/A.ZIP"));
}

}  // namespace
