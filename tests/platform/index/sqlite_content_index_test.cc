/*
 * Checks the content index kept in one SQLite file: what it finds, and that a transaction takes
 * effect whole or not at all. Work on an index goes from Begin, or BeginRebuild for a missing or
 * damaged file, through Add, Remove and the lookups to Commit or Rollback. Tests first fill the
 * file with Build and then open an index of their own on it. Crashes are played by child processes
 * that kill themselves in mid-transaction, and a second machine by a caching mount over the same
 * directory.
 */
#include "platform/index/sqlite_content_index.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/passthrough_mount.h"
#include "tests/support/temp_dir.h"

namespace {

Hash128 HashOf(uint8_t seed) {
  Hash128 hash{};
  // Consecutive bytes from the seed, wrapping past 255, so different seeds give different hashes.
  for (size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<uint8_t>(seed + i);
  return hash;
}

// Size and hash both follow from the seed: an entry made with seed 3 is found by FindByHash(1003,
// HashOf(3)). Entries that share a seed count as the same content under different names.
ContentEntry Entry(std::string area, std::string name, uint8_t seed,
                   std::vector<MemberPrint> members = {}) {
  ContentEntry e;
  e.area = std::move(area);
  e.dos_name = std::move(name);
  e.size = 1000 + seed;
  e.hash = HashOf(seed);
  e.members = std::move(members);
  // The apostrophe would break a statement that had the text pasted into it, so the name has to
  // come back unharmed.
  e.uploader = "MARY-ANN O'BRIEN";
  e.upload_date = "04/01/92";
  return e;
}

// GCC 12 warns of a false overlap in Numbered("F", i).
std::string Numbered(const char* prefix, size_t n) {
  std::string text(prefix);
  text.append(std::to_string(n));
  return text;
}

std::vector<std::string> Names(const std::vector<ContentEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.area + "/" + e.dos_name);
  return names;
}

class SqliteContentIndexTest : public ::testing::Test {
 protected:
  std::string Path() const { return (dir.path / "CONTENT.IDX").string(); }
  // A complete index holding `entries`.
  void Build(const std::vector<ContentEntry>& entries) {
    // This index is closed when Build returns, so the tests read what reached the file and not
    // what an object remembers.
    SqliteContentIndex index(Path());
    ASSERT_EQ(index.BeginRebuild(), IndexStatus::kOk) << index.error();
    for (const auto& e : entries) ASSERT_EQ(index.Add(e), IndexStatus::kOk) << index.error();
    ASSERT_EQ(index.Commit(), IndexStatus::kOk) << index.error();
  }
  TempDir dir;
};

TEST_F(SqliteContentIndexTest, MissingFileIsDamagedUntilBuilt) {
  SqliteContentIndex index(Path());
  EXPECT_EQ(index.Begin(), IndexStatus::kDamaged);
  Build({});
  // The same object that found no file before now opens the one made by Build, so the earlier
  // failure must not stick to it.
  EXPECT_EQ(index.Begin(), IndexStatus::kOk) << index.error();
  EXPECT_EQ(index.Commit(), IndexStatus::kOk);
}

TEST_F(SqliteContentIndexTest, FindsByHashWithMembersAndReplacesByName) {
  Build({Entry("/b/FILES1", "OLD.ZIP", 1, {{300, 7}, {100, 9}}), Entry("/b/FILES2", "A.TXT", 2)});
  SqliteContentIndex index(Path());
  ASSERT_EQ(index.Begin(), IndexStatus::kOk);
  auto found = index.FindByHash(1001, HashOf(1));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].area, "/b/FILES1");
  EXPECT_EQ(found[0].dos_name, "OLD.ZIP");
  EXPECT_EQ(found[0].uploader, "MARY-ANN O'BRIEN");
  EXPECT_EQ(found[0].upload_date, "04/01/92");
  // Given as 300 then 100, they come back in ascending order: members have no order of their own
  // that is kept.
  EXPECT_EQ(found[0].members, (std::vector<MemberPrint>{{100, 9}, {300, 7}}));
  EXPECT_TRUE(index.FindByHash(1002, HashOf(1)).empty()) << "same hash, other size";
  // Add replaces the entry of the same area and name, members and all.
  ASSERT_EQ(index.Add(Entry("/b/FILES1", "OLD.ZIP", 3, {{5, 5}})), IndexStatus::kOk);
  // Seen before the commit: lookups inside a transaction already show its own changes.
  EXPECT_TRUE(index.FindByHash(1001, HashOf(1)).empty());
  EXPECT_TRUE(index.KnownMembers({{300, 7}}).empty());
  EXPECT_EQ(index.KnownMembers({{5, 5}}), (std::vector<MemberPrint>{{5, 5}}));
  ASSERT_EQ(index.Commit(), IndexStatus::kOk);
  ASSERT_EQ(index.Begin(), IndexStatus::kOk);
  EXPECT_EQ(Names(index.FindByHash(1003, HashOf(3))),
            std::vector<std::string>{"/b/FILES1/OLD.ZIP"});
  // An empty area stands for all areas, and the entries come sorted by area and name.
  EXPECT_EQ(Names(index.AreaEntries("")),
            (std::vector<std::string>{"/b/FILES1/OLD.ZIP", "/b/FILES2/A.TXT"}));
  ASSERT_EQ(index.Commit(), IndexStatus::kOk);
}

TEST_F(SqliteContentIndexTest, FindHoldingAndKnownMembers) {
  Build({Entry("/a", "BIG.ZIP", 1, {{10, 1}, {20, 2}, {30, 3}}),
         Entry("/a", "TWO.ZIP", 2, {{10, 1}, {20, 2}}), Entry("/b", "OTHER.ZIP", 3, {{40, 4}})});
  SqliteContentIndex index(Path());
  ASSERT_EQ(index.Begin(), IndexStatus::kOk);
  // An entry must hold every member asked for, in whatever order they are named.
  EXPECT_EQ(Names(index.FindHolding({{20, 2}, {10, 1}}, 10)),
            (std::vector<std::string>{"/a/BIG.ZIP", "/a/TWO.ZIP"}));
  // Three members are named but only two are distinct. Were the count of 3 compared with the 2 an
  // entry can match, nothing would be found.
  EXPECT_EQ(Names(index.FindHolding({{20, 2}, {10, 1}, {20, 2}}, 1)),
            std::vector<std::string>{"/a/BIG.ZIP"})
      << "a member named twice is one member; the limit holds";
  EXPECT_TRUE(index.FindHolding({{10, 1}, {40, 4}}, 10).empty()) << "no one entry has both";
  // Every entry holds all of no members, yet the answer is none, so an archive without members
  // matches nothing.
  EXPECT_TRUE(index.FindHolding({}, 10).empty());
  // Unlike FindHolding, this asks about each member by itself: the two known ones come from
  // entries in different areas, and {99, 9} drops out.
  EXPECT_EQ(index.KnownMembers({{10, 1}, {99, 9}, {40, 4}}),
            (std::vector<MemberPrint>{{10, 1}, {40, 4}}));
  ASSERT_EQ(index.Remove("/a", "BIG.ZIP"), IndexStatus::kOk);
  EXPECT_TRUE(index.FindHolding({{30, 3}}, 10).empty());
  // Removing what is not there succeeds, so a caller need not look first.
  EXPECT_EQ(index.Remove("/a", "NONE.ZIP"), IndexStatus::kOk);
  ASSERT_EQ(index.Commit(), IndexStatus::kOk);
}

TEST_F(SqliteContentIndexTest, FindHoldingTakesAnArchiveOfManyMembers) {
  // More members than one statement may name.
  std::vector<MemberPrint> many;
  for (uint32_t i = 0; i < 20000; ++i) many.push_back({2000 + i, i * 7});
  // Short of just the last member. Only if the whole list is weighed, however it is split, can
  // LESS.ZIP be left out for many and found for fewer.
  std::vector<MemberPrint> fewer(many.begin(), many.end() - 1);
  Build({Entry("/a", "BIG.ZIP", 1, many), Entry("/a", "LESS.ZIP", 2, fewer)});
  SqliteContentIndex index(Path());
  ASSERT_EQ(index.Begin(), IndexStatus::kOk);
  EXPECT_EQ(Names(index.FindHolding(many, 10)), std::vector<std::string>{"/a/BIG.ZIP"});
  EXPECT_EQ(Names(index.FindHolding(fewer, 10)),
            (std::vector<std::string>{"/a/BIG.ZIP", "/a/LESS.ZIP"}));
  EXPECT_EQ(index.KnownMembers(many).size(), many.size());
  ASSERT_EQ(index.Commit(), IndexStatus::kOk);
}

TEST_F(SqliteContentIndexTest, RollbackKeepsTheIndexAsItWas) {
  Build({Entry("/a", "ONE.ZIP", 1)});
  SqliteContentIndex index(Path());
  ASSERT_EQ(index.Begin(), IndexStatus::kOk);
  ASSERT_EQ(index.Remove("/a", "ONE.ZIP"), IndexStatus::kOk);
  ASSERT_EQ(index.Add(Entry("/a", "TWO.ZIP", 2)), IndexStatus::kOk);
  // Undoes the removal and the addition together, and leaves the object ready for another Begin.
  index.Rollback();
  ASSERT_EQ(index.Begin(), IndexStatus::kOk);
  EXPECT_EQ(Names(index.AreaEntries("/a")), std::vector<std::string>{"/a/ONE.ZIP"});
  index.Rollback();
}

TEST_F(SqliteContentIndexTest, DamagedFilesAreReportedAndRebuilt) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The header's text is given with its length of 16 because it ends in a zero byte that a plain C
  // string would lose. With 84 more bytes it makes 100, the size of a SQLite file header.
  const Case cases[] = {
      {"not a database", std::string(5000, 'x')},
      {"empty", ""},
      {"a header and nothing else", std::string("SQLite format 3\0", 16) + std::string(84, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Overwrites the good index that the pass before left at the same path.
    std::ofstream(Path(), std::ios::binary | std::ios::trunc) << c.bytes;
    SqliteContentIndex index(Path());
    EXPECT_EQ(index.Begin(), IndexStatus::kDamaged);
    // The rebuild goes on from the very object that met the damage, with no need to delete the
    // file first.
    ASSERT_EQ(index.BeginRebuild(), IndexStatus::kOk) << index.error();
    ASSERT_EQ(index.Add(Entry("/a", "ONE.ZIP", 1)), IndexStatus::kOk);
    ASSERT_EQ(index.Commit(), IndexStatus::kOk) << index.error();
    ASSERT_EQ(index.Begin(), IndexStatus::kOk) << index.error();
    EXPECT_EQ(index.FindByHash(1001, HashOf(1)).size(), 1u);
    ASSERT_EQ(index.Commit(), IndexStatus::kOk);
  }
}

// A child that ends at once (as a kill would) at a chosen point of its work.
void InChild(const std::function<void()>& work) {
  // The work must open an index of its own, since a SQLite connection may not be carried across a
  // fork. The child leaves by _exit or a signal, so it neither removes the parent's temporary
  // directory nor goes on with the other tests.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
}

TEST_F(SqliteContentIndexTest, RebuildEndedHalfWayIsDamaged) {
  Build({Entry("/a", "ONE.ZIP", 1)});
  // Past one committed batch, then killed before the end.
  InChild([&] {
    SqliteContentIndex index(Path());
    if (index.BeginRebuild() != IndexStatus::kOk) _exit(1);
    // Five entries more than a batch: the first batch is in the file for good when the kill comes,
    // and the five are not.
    for (size_t i = 0; i < SqliteContentIndex::kRebuildBatch + 5; ++i)
      if (index.Add(Entry("/a", Numbered("F", i), 9)) != IndexStatus::kOk) _exit(1);
    // SIGKILL cannot be caught, so no destructor gets to roll back or tidy up.
    raise(SIGKILL);
  });
  SqliteContentIndex index(Path());
  // The file is a readable database with entries in it by now. It still has to count as damaged,
  // or files not yet added would be taken for unknown ones.
  EXPECT_EQ(index.Begin(), IndexStatus::kDamaged);
}

// A change of every page of an index of some megabytes: its journal is written in
// gathered writes, and rolled back whole, whether the run lets it go or is killed.
TEST_F(SqliteContentIndexTest, AChangeOfEveryPageIsWholeOrNotAtAll) {
  constexpr size_t kEntries = 20000;
  std::vector<ContentEntry> entries;
  for (size_t i = 0; i < kEntries; ++i) entries.push_back(Entry("/a", Numbered("F", i), 1));
  Build(entries);
  // Gives every entry the same name with other content, so each Add is a replacement: seed 1
  // becomes seed 2, with one member added.
  auto change = [&](SqliteContentIndex& index) {
    for (size_t i = 0; i < kEntries; ++i) {
      const IndexStatus added = index.Add(Entry("/a", Numbered("F", i), 2, {{i, 3}}));
      if (added != IndexStatus::kOk) return added;
    }
    return IndexStatus::kOk;
  };
  // All entries of a seed share one size and hash, so a single lookup counts them. A new index is
  // opened each time, so the count comes from the file. EXPECT is used because ASSERT cannot
  // return from a function that gives a value.
  auto count = [&](uint8_t seed) {
    SqliteContentIndex index(Path());
    EXPECT_EQ(index.Begin(), IndexStatus::kOk) << index.error();
    const size_t found = index.FindByHash(1000 + seed, HashOf(seed)).size();
    index.Rollback();
    return found;
  };
  {
    SqliteContentIndex index(Path());
    ASSERT_EQ(index.Begin(), IndexStatus::kOk);
    ASSERT_EQ(change(index), IndexStatus::kOk) << index.error();
    index.Rollback();
  }
  EXPECT_EQ(count(1), kEntries) << "let go";
  InChild([&] {
    SqliteContentIndex index(Path());
    if (index.Begin() != IndexStatus::kOk || change(index) != IndexStatus::kOk) _exit(1);
    raise(SIGKILL);
  });
  // The Begin inside count is the first to open the file after the kill, so the rollback from the
  // journal happens there.
  EXPECT_EQ(count(1), kEntries) << "killed";
  {
    SqliteContentIndex index(Path());
    ASSERT_EQ(index.Begin(), IndexStatus::kOk);
    ASSERT_EQ(change(index), IndexStatus::kOk) << index.error();
    ASSERT_EQ(index.Commit(), IndexStatus::kOk) << index.error();
  }
  // Both counts are needed: a change only half made would leave some entries under each seed.
  EXPECT_EQ(count(1), 0u);
  EXPECT_EQ(count(2), kEntries) << "committed";
}

TEST_F(SqliteContentIndexTest, TransactionKilledBeforeCommitLeavesTheIndexWhole) {
  Build({Entry("/a", "ONE.ZIP", 1)});
  InChild([&] {
    SqliteContentIndex index(Path());
    if (index.Begin() != IndexStatus::kOk) _exit(1);
    // Enough to spill pages to the file before the commit.
    for (int i = 0; i < 20000; ++i)
      if (index.Add(Entry("/b", Numbered("F", i), 9, {{uint64_t(i), 1}})) != IndexStatus::kOk)
        _exit(1);
    if (index.Remove("/a", "ONE.ZIP") != IndexStatus::kOk) _exit(1);
    raise(SIGKILL);
  });
  SqliteContentIndex index(Path());
  ASSERT_EQ(index.Begin(), IndexStatus::kOk) << index.error();
  // Neither the pages already written nor the removal may survive: just the one entry from before,
  // and none in /b.
  EXPECT_EQ(Names(index.AreaEntries("")), std::vector<std::string>{"/a/ONE.ZIP"});
  ASSERT_EQ(index.Commit(), IndexStatus::kOk);
}

TEST_F(SqliteContentIndexTest, ManyProcessesAddUnderTheLock) {
  Build({});
  constexpr int kProcesses = 8;
  constexpr int kEach = 10;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    // All the children are started before any is waited for, so they contend for the lock.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      SqliteContentIndex index(Path());
      for (int i = 0; i < kEach; ++i) {
        // Begin has to wait for the other processes' transactions and keep them out until Commit.
        // If two could read at once, the count taken below would be out of date by the time of the
        // Add.
        if (index.Begin() != IndexStatus::kOk) _exit(1);
        // Each reads what all the others wrote and adds one more: no lost update.
        const size_t before = index.AreaEntries("").size();
        if (index.Add(Entry(Numbered("/n", p), Numbered("F", i), 1)) != IndexStatus::kOk) _exit(2);
        if (index.AreaEntries("").size() != before + 1) _exit(3);
        if (index.Commit() != IndexStatus::kOk) _exit(4);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit codes 1 to 4 name the step that failed. A child ended by a signal has no exit code
    // and fails here as well.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  SqliteContentIndex index(Path());
  ASSERT_EQ(index.Begin(), IndexStatus::kOk);
  // 8 × 10 = 80 entries under different names, all made with seed 1, so one lookup finds them all.
  EXPECT_EQ(index.FindByHash(1001, HashOf(1)).size(), size_t{kProcesses * kEach});
  ASSERT_EQ(index.Commit(), IndexStatus::kOk);
}

// Two machines: one on the directory, one through a mount that caches as a network
// client does. Each sees the other's whole transactions, its file open all along.
TEST_F(SqliteContentIndexTest, TwoMachinesSeeEachOthersTransactions) {
  PassthroughMount mount(dir.path, PassthroughMount::NetworkOptions());
  if (!mount.mounted()) GTEST_SKIP() << mount.why_not();
  Build({Entry("/a", "ONE.ZIP", 1, {{5000, 1}})});
  // Both indexes are opened once, before the loop, so pages remembered from one round are out of
  // date in the next and must not be used.
  SqliteContentIndex here(Path());
  SqliteContentIndex there((mount.path() / "CONTENT.IDX").string(), true);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    // Here: enough entries to move pages and grow the file.
    ASSERT_EQ(here.Begin(), IndexStatus::kOk) << here.error();
    for (int i = 0; i < 300; ++i) {
      ASSERT_EQ(here.Add(Entry("/here", Numbered("F", round * 1000 + i), uint8_t(10 + round),
                               {{uint64_t(round * 1000 + i), 2}})),
                IndexStatus::kOk);
    }
    ASSERT_EQ(here.Commit(), IndexStatus::kOk) << here.error();
    ASSERT_EQ(there.Begin(), IndexStatus::kOk) << there.error();
    // In round 2 the seed is 12, so the 300 entries are looked up under size 1012. Each round has
    // a seed of its own, so entries seen earlier cannot pass for new ones.
    EXPECT_EQ(there.FindByHash(1010 + round, HashOf(uint8_t(10 + round))).size(), 300u);
    EXPECT_EQ(there.FindHolding({{uint64_t(round * 1000 + 299), 2}}, 5).size(), 1u);
    ASSERT_EQ(there.Add(Entry("/there", Numbered("T", round), uint8_t(50 + round))),
              IndexStatus::kOk);
    ASSERT_EQ(there.Commit(), IndexStatus::kOk) << there.error();
    ASSERT_EQ(here.Begin(), IndexStatus::kOk) << here.error();
    EXPECT_EQ(here.FindByHash(1050 + round, HashOf(uint8_t(50 + round))).size(), 1u);
    // One entry from Build and 301 for each round so far, 300 from here and 1 from there: 302
    // after the first round and 1205 after the fourth.
    EXPECT_EQ(here.AreaEntries("").size(), size_t(1 + 301 * (round + 1)));
    ASSERT_EQ(here.Commit(), IndexStatus::kOk);
  }
}

// A transaction killed on one machine leaves its journal hot; the other machine, its file
// open all along through a mount that caches, rolls it back from the journal's bytes as
// they are, and sees the index as it was.
TEST_F(SqliteContentIndexTest, AJournalLeftByAKilledMachineIsRolledBackOnTheOther) {
  PassthroughMount mount(dir.path, PassthroughMount::NetworkOptions());
  if (!mount.mounted()) GTEST_SKIP() << mount.why_not();
  Build({Entry("/a", "ONE.ZIP", 1)});
  SqliteContentIndex there((mount.path() / "CONTENT.IDX").string(), true);
  // Reads the index through the mount before the kill, so that this side has old pages in its
  // caches when the other side changes the file.
  ASSERT_EQ(there.Begin(), IndexStatus::kOk) << there.error();
  EXPECT_EQ(Names(there.AreaEntries("")), std::vector<std::string>{"/a/ONE.ZIP"});
  there.Rollback();
  InChild([&] {
    SqliteContentIndex index(Path());
    if (index.Begin() != IndexStatus::kOk) _exit(1);
    // Enough to spill pages to the file before the commit.
    for (int i = 0; i < 20000; ++i)
      if (index.Add(Entry("/b", Numbered("F", i), 9, {{uint64_t(i), 1}})) != IndexStatus::kOk)
        _exit(1);
    if (index.Remove("/a", "ONE.ZIP") != IndexStatus::kOk) _exit(1);
    raise(SIGKILL);
  });
  // Makes sure the kill really left a journal; without one the next Begin would have nothing to
  // roll back and the test would prove nothing.
  ASSERT_TRUE(std::filesystem::exists(Path() + "-journal"));
  ASSERT_EQ(there.Begin(), IndexStatus::kOk) << there.error();
  EXPECT_EQ(Names(there.AreaEntries("")), std::vector<std::string>{"/a/ONE.ZIP"});
  // A write after the rollback shows that this side can go on working, and the index opened next
  // on the directory itself must see it.
  ASSERT_EQ(there.Add(Entry("/there", "TWO.ZIP", 2)), IndexStatus::kOk);
  ASSERT_EQ(there.Commit(), IndexStatus::kOk) << there.error();
  SqliteContentIndex here(Path());
  ASSERT_EQ(here.Begin(), IndexStatus::kOk) << here.error();
  EXPECT_EQ(Names(here.AreaEntries("")),
            (std::vector<std::string>{"/a/ONE.ZIP", "/there/TWO.ZIP"}));
  here.Rollback();
}

}  // namespace
