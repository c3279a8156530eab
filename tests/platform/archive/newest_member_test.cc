// The newest member's date, read from every member's header when asked (a rule on an
// archive's age), also when the root's FILE_ID.DIZ is found first.
#include <gtest/gtest.h>

#include "platform/archive/archive_reader.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_file_system.h"
#include "tests/support/archive_maker.h"

namespace {

TEST(NewestMember, IsTheLatestModificationTimeOfAnyMember) {
  FakeFileSystem disk;
  FakeClock clock;
  disk.AddFile("/GAME.ZIP", MakeArchive({{"FILE_ID.DIZ", "A game"}, {"GAME.EXE", "code"}}));
  RealArchiveReader reader(disk, clock);
  ArchiveQuestion question{true, false};
  question.newest = true;
  const ArchiveAnswer answer = reader.Read("/GAME.ZIP", question);
  EXPECT_TRUE(answer.described);
  EXPECT_EQ(answer.newest_member_time, 702'000'000);  // as the archive maker dates them
  EXPECT_EQ(reader.Read("/GAME.ZIP", {true, false}).newest_member_time, 0);  // not asked
}

}  // namespace
