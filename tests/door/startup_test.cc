/*
 * Runs the session start-up against a fake board directory, environment and clock. Start-up resets
 * the session fields, reads OUTBUFF, WK_DEBUG and REZUV from the environment, and shows the banner
 * on a cleared screen. REZUV is tried by changing into the directory and back again; a failure of
 * either change ends the run with code 6 before the banner appears.
 */
#include "door/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/door_fixture.h"

namespace {

struct StartUpTest : ::testing::Test, DoorFixture {
  void SetUp() override {
    file_system.AddDir("/board/REZ");
    ASSERT_EQ(dos.ChangeDir("/board"), kDosOk);
  }
  const std::string banner = std::string(kStartBanner) + "\r\n";
};

struct OutBuffCase {
  const char* name;
  const char* value;  // nullptr: unset
  bool out_buffered;
};

class OutBuffValues : public ::testing::TestWithParam<OutBuffCase> {};

// The whole value has to match, in upper or lower case: "oN" counts, while " ON", "ON " and "ONE"
// leave buffering off. With it off, the flow control request is the one call the line sees.
TEST_P(OutBuffValues, OnlyOnInAnyCaseTurnsItOnAndSkipsTheFlowControlRequest) {
  DoorFixture f;
  if (GetParam().value) f.environment.values["OUTBUFF"] = GetParam().value;
  SessionStartUp(f.door);
  EXPECT_EQ(f.door.session.OutBuffered, GetParam().out_buffered);
  if (GetParam().out_buffered) {
    EXPECT_TRUE(f.line.calls.empty());
  } else {
    EXPECT_EQ(f.line.calls, std::vector<std::string>{"flow control"});
  }
}

INSTANTIATE_TEST_SUITE_P(Values, OutBuffValues,
                         ::testing::Values(OutBuffCase{"Unset", nullptr, false},
                                           OutBuffCase{"Empty", "", false},
                                           OutBuffCase{"LowerCaseOn", "on", true},
                                           OutBuffCase{"UpperCaseOn", "ON", true},
                                           OutBuffCase{"MixedCaseOn", "oN", true},
                                           OutBuffCase{"LeadingSpace", " ON", false},
                                           OutBuffCase{"TrailingSpace", "ON ", false},
                                           OutBuffCase{"LongerWord", "ONE", false},
                                           OutBuffCase{"Off", "OFF", false}),
                         CaseName());

TEST_F(StartUpTest, ShowsAnEmptyRowThenTheBannerOnRowTwo) {
  // The stray character and the moved cursor show that start-up clears the screen and begins at
  // the top, wherever the screen was left.
  console.screen.at(10, 10).character = 'x';
  MoveCursor(console, 40, 20);
  SessionStartUp(door);
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(2), kStartBanner);
  EXPECT_EQ(Row(10), "");
  EXPECT_EQ(CursorColumn(console), 1);
  EXPECT_EQ(CursorRow(console), 3);
  EXPECT_EQ(Shown(), "\r\n" + banner);
  EXPECT_NE(kStartBanner.find("0.83"), std::string_view::npos);
}

TEST_F(StartUpTest, GivesTheSessionItsStartValuesAndStartTime) {
  // These values differ from the start values, so a field that start-up failed to reset would show
  // up below.
  door.session.StatusLineOn = true;
  door.session.MinutesLeft = 99;
  door.session.ComPort = 3;
  door.session.LocalMode = false;
  environment.values["OUTBUFF"] = "ON";
  // The date is stored month first with a two-digit year, so 1992, 4, 5 becomes "04-05-92".
  clock.date = {1992, 4, 5, 0};
  clock.Set(21, 7, 33);
  SessionStartUp(door);
  EXPECT_FALSE(door.session.StatusLineOn);
  EXPECT_EQ(door.session.MinutesLeft, 5);
  EXPECT_EQ(door.session.ComPort, 0);
  EXPECT_TRUE(door.session.LocalMode);
  EXPECT_EQ(door.session.InactivityCountdown, 5);
  EXPECT_TRUE(door.session.OutBuffered);
  EXPECT_EQ(door.session.StartDate, "04-05-92");
  EXPECT_EQ(door.session.StartTime, "21:07:33");
}

TEST_F(StartUpTest, DebugNoticeComesBeforeTheClearedScreenAndTheBanner) {
  environment.values["WK_DEBUG"] = "on";
  SessionStartUp(door);
  // Shown() keeps text from before the screen was cleared, while Row() reads the screen as it is
  // now. The notice therefore appears here but not in row 1.
  EXPECT_EQ(Shown(), "Debugging Log enabled - WK_DEBUG.LOG\r\n\r\n" + banner);
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(2), kStartBanner);
}

TEST_F(StartUpTest, DebugSwitchMustReadExactlyOn) {
  environment.values["WK_DEBUG"] = "ON ";
  SessionStartUp(door);
  EXPECT_EQ(Shown(), "\r\n" + banner);
}

TEST_F(StartUpTest, NoRezuvTriesNoDirectory) {
  // SetUp has already changed directory once, so the count is compared with its earlier value and
  // not with zero.
  const int before = file_system.Count("ChangeDir");
  SessionStartUp(door);
  EXPECT_EQ(file_system.Count("ChangeDir"), before);
}

TEST_F(StartUpTest, AnExistingRezuvLeavesTheCurrentDirectoryAsItWas) {
  for (const char* value : {"REZ", "REZ\\", "rez\\", "/board/REZ\\"}) {
    environment.values["REZUV"] = value;
    // EndCode gives -1 when the call returns without ending the run.
    EXPECT_EQ(EndCode([&] { SessionStartUp(door); }), -1) << value;
    EXPECT_EQ(dos.CurrentDir(), "/board") << value;
  }
}

TEST_F(StartUpTest, NormaliseDirEndsInOneBackslash) {
  EXPECT_EQ(NormaliseDir(door, dos, "REZ"), "REZ\\");
  EXPECT_EQ(NormaliseDir(door, dos, "REZ\\"), "REZ\\");
  EXPECT_EQ(NormaliseDir(door, dos, "REZ/"), "REZ\\");
  EXPECT_EQ(NormaliseDir(door, dos, ""), "\\");
  EXPECT_EQ(NormaliseDir(door, dos, "C:"), "C:\\");
}

TEST_F(StartUpTest, AMissingRezuvShowsTheTwoLinesAndEndsWithSixBeforeTheBanner) {
  environment.values["REZUV"] = "C:\\NOPE\\";
  EXPECT_EQ(EndCode([&] { SessionStartUp(door); }), 6);
  // The message names the directory without its closing backslash, although the variable has one.
  EXPECT_EQ(Shown(), "A Directory Change error has occured trying to locate\r\nC:\\NOPE\r\n");
  EXPECT_EQ(dos.CurrentDir(), "/board");
  EXPECT_EQ(line.sent, "");
}

// The way back failing (the board's directory gone meanwhile) ends the run as a failed
// change does: it does not go on in another directory than the one it started in.
TEST_F(StartUpTest, AFailedChangeBackShowsTheTwoLinesAndEndsWithSix) {
  environment.values["REZUV"] = "REZ";
  int changes = 0;
  file_system.on_call = [&](std::string_view operation) {
    // The first change goes into REZ and the second is the way back. Removing the board's
    // directory at that moment makes just the return fail, so the message names /board. The hook
    // is set after SetUp, whose own change is not counted.
    if (operation == "ChangeDir" && ++changes == 2) file_system.Remove("/board");
  };
  EXPECT_EQ(EndCode([&] { SessionStartUp(door); }), 6);
  EXPECT_EQ(Shown(), "A Directory Change error has occured trying to locate\r\n/board\r\n");
}

TEST_F(StartUpTest, RezuvIsCutToFortyFiveCharacters) {
  const std::string long_name(44, 'A');
  file_system.AddDir("/board/" + long_name);
  // The 46th character is past the cut, so the directory that is tried exists.
  environment.values["REZUV"] = long_name + "\\X";
  EXPECT_EQ(EndCode([&] { SessionStartUp(door); }), -1);
}

}  // namespace
