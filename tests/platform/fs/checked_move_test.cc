// Moves that never replace a target, checked after a call that reports a failure.
#include "platform/fs/checked_move.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/fakes/fake_move_calls.h"
#include "tests/support/case_name.h"

namespace {

// Each row sets the fake up by its first six fields and states by the last two what must come of
// it. The maps go from the name of a call to the errno it reports; an empty map leaves the calls
// as they are.
struct MoveCase {
  const char* name;
  bool renames_without_replacing;
  bool links;
  bool target_there;                   // a file of the target's name is there before
  std::map<std::string, int> refused;  // nothing done
  std::map<std::string, int> done_but_failed;
  int result;
  bool moved;  // the source's file under the target's name, its own name gone
};

// googletest finds this by the argument's type and shows the row's name where it would else print
// the struct's raw bytes.
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class MoveTest : public testing::TestWithParam<MoveCase> {};

TEST_P(MoveTest, EndsAsTheEntriesShow) {
  const MoveCase& c = GetParam();
  FakeMoveCalls calls;
  calls.renames_without_replacing = c.renames_without_replacing;
  calls.links = c.links;
  // This id has to differ from the source's, or a target left alone would look like one the source
  // was moved to.
  if (c.target_there) calls.target = MoveCalls::Id{1, 20};
  calls.refused = c.refused;
  calls.done_but_failed = c.done_but_failed;
  // Copied before the call, since the move changes the ids held in calls itself.
  const auto source = calls.source;
  const auto target = calls.target;
  EXPECT_EQ(MoveWithoutReplacing(calls), c.result);
  if (c.moved) {
    EXPECT_FALSE(calls.source.has_value());
    EXPECT_EQ(calls.target, source);
  } else {
    EXPECT_EQ(calls.source, source);
    EXPECT_EQ(calls.target, target) << "the target was replaced or made";
  }
}

// The rows take three ways: a rename that refuses to replace, a link followed by an unlink, and a
// plain rename where neither is offered. An error alone settles nothing: in
// LinkMadeButReportedExisting, Link reports EEXIST though the target is now the source's own file,
// so the result is 0; in LinkOntoAnotherFileThere the target is another file, and EEXIST stands.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoveTest,
    testing::Values(
        MoveCase{"Rename", true, true, false, {}, {}, 0, true},
        MoveCase{"RenameDoneButReportedFailed",
                 true,
                 true,
                 false,
                 {},
                 {{"RenameNoReplace", EIO}},
                 0,
                 true},
        MoveCase{"RenameRefused", true, true, false, {{"RenameNoReplace", EIO}}, {}, EIO, false},
        MoveCase{"RenameOntoAFileThere", true, true, true, {}, {}, EEXIST, false},
        MoveCase{"LinkAndUnlink", false, true, false, {}, {}, 0, true},
        MoveCase{
            "LinkMadeButReportedExisting", false, true, false, {}, {{"Link", EEXIST}}, 0, true},
        MoveCase{"UnlinkDoneButReportedMissing",
                 false,
                 true,
                 false,
                 {},
                 {{"UnlinkSource", ENOENT}},
                 0,
                 true},
        MoveCase{"LinkOntoAnotherFileThere", false, true, true, {}, {}, EEXIST, false},
        MoveCase{"LinkRefused", false, true, false, {{"Link", EIO}}, {}, EIO, false},
        MoveCase{"WithoutLinks", false, false, false, {}, {}, 0, true},
        MoveCase{"WithoutLinksOntoAFileThere", false, false, true, {}, {}, EEXIST, false},
        MoveCase{"WithoutLinksRenameDoneButReportedFailed",
                 false,
                 false,
                 false,
                 {},
                 {{"Rename", EIO}},
                 0,
                 true}),
    CaseName());

}  // namespace
