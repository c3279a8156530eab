/*
 * Checks what the door's write calls put in two places: the bytes the fake line received and the
 * text the local console showed. A test sets session flags or line faults, makes a call, then
 * compares both places, the order of line requests, or the cursor and rows. The later tests cover
 * the guard, which scrolls text above rows 24 and 25 so that the status rows stay whole.
 */
#include "door/output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/fake_line.h"
#include "tests/support/case_name.h"
#include "tests/support/door_fixture.h"

namespace {

struct OutputTest : ::testing::Test, DoorFixture {
  void SetUp() override { GoRemote(); }
  // Fills rows 1 to 23 with "row N" and the status rows with their own text.
  void FillScreen() {
    for (int row = 1; row <= 25; ++row) {
      std::string text = row >= 24 ? "status " + std::to_string(row) : "row " + std::to_string(row);
      for (size_t i = 0; i < text.size(); ++i) console.screen.at(1 + i, row).character = text[i];
    }
  }
};

struct LineEndCase {
  const char* name;
  // Text and line end share 255 characters: 253 leaves two for CR LF, 254 leaves one for CR, 255
  // leaves none.
  int length;
  std::string line_end;
};

class SendTextLineEnd : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(SendTextLineEnd, IsCutAtTwoHundredFiftyFiveCharacters) {
  DoorFixture f;
  f.GoRemote();
  const std::string text(GetParam().length, 'x');
  WriteLineToCaller(f.door, text);
  EXPECT_EQ(f.line.sent, text + GetParam().line_end);
  EXPECT_EQ(f.Shown(), text + GetParam().line_end);
}

INSTANTIATE_TEST_SUITE_P(Lengths, SendTextLineEnd,
                         ::testing::Values(LineEndCase{"RoomForCrLf", 253, "\r\n"},
                                           LineEndCase{"RoomForCrOnly", 254, "\r"},
                                           LineEndCase{"NoRoomLeft", 255, ""}),
                         CaseName());

TEST_F(OutputTest, SnoopOnShowsEverythingButTheBell) {
  WriteLineToCaller(door, "a\ab");
  EXPECT_EQ(line.sent, "a\ab\r\n");
  EXPECT_EQ(Shown(), "ab\r\n");
}

TEST_F(OutputTest, SnoopOffShowsNothingButTheErase) {
  // With Snoop off the line still gets the text while the local screen does not, but EraseEcho
  // writes to both places regardless.
  door.session.Snoop = false;
  WriteLineToCaller(door, "secret");
  WriteToCaller(door, "x");
  NewLine(door);
  EXPECT_EQ(Shown(), "");
  EraseEcho(door, ' ');
  EXPECT_EQ(line.sent, "secret\r\nx\r\n\b \b");
  EXPECT_EQ(Shown(), "\b \b");
}

TEST_F(OutputTest, LocalModeShowsEverythingAndSendsNothing) {
  door.session.LocalMode = true;
  WriteLineToCaller(door, "a\ab");
  NewLine(door);
  EraseEcho(door, ' ');
  EXPECT_TRUE(line.calls.empty());
  EXPECT_EQ(Shown(), "a\ab\r\n\r\n\b \b");
}

TEST_F(OutputTest, PollsRunBeforeAndAfterTheWholeTextWhichGoesAsOneBlock) {
  WriteToCaller(door, "abc");
  EXPECT_EQ(line.calls, (std::vector<std::string>{"look", "send", "look"}));
  EXPECT_EQ(line.sent, "abc");
}

TEST_F(OutputTest, TheCharacterThatFindsTheDriverFullWaitsForRoomThenTheRestGoesAsABlock) {
  // The first send takes "ab". Then "c" waits for room and goes alone, and "de" follows in one
  // send, which gives three sends around one room request.
  line.block_room = 2;
  WriteToCaller(door, "abcde");
  EXPECT_EQ(line.calls, (std::vector<std::string>{"look", "send", "room", "send", "send", "look"}));
  EXPECT_EQ(line.sent, "abcde");
  EXPECT_EQ(Shown(), "abcde");
}

TEST_F(OutputTest, APollBeforeTheTextCanEndIt) {
  line.carrier = false;
  EXPECT_EQ(EndCode([&] { WriteLineToCaller(door, "never"); }), 1);
  EXPECT_EQ(line.sent, "");
  EXPECT_EQ(Shown(), "");
}

TEST_F(OutputTest, ATimeOutPartWayShowsWhatWasSent) {
  line.block_room = 2;
  line.timeout_on_send = 1;
  EXPECT_EQ(EndCode([&] { WriteToCaller(door, "abcde"); }), 7);
  EXPECT_EQ(line.sent, "ab");
  EXPECT_EQ(Shown(), "ab");
}

TEST_F(OutputTest, LocalLineGoesToTheScreenOnlyWithoutAPoll) {
  // With no carrier a remote poll would end the run with code 1, so a plain return already shows
  // that none ran.
  line.carrier = false;
  WriteLocalLine(door, "notice");
  EXPECT_TRUE(line.calls.empty());
  EXPECT_EQ(Shown(), "notice\r\n");
}

TEST_F(OutputTest, NewLineRunsNoPoll) {
  door.session.OutBuffered = true;
  line.carrier = false;
  NewLine(door);
  EXPECT_EQ(line.sent, "\r\n");
  EXPECT_EQ(Calls("look"), 0);
}

TEST_F(OutputTest, GuardKeepsTheLastLineOnRowTwentyThreeAndTheStatusRowsWhole) {
  FillScreen();
  door.session.StatusLineOn = true;
  SettleMarks();  // no redraw in the way of the check
  // The text replaces "row 23" and its line end moves the cursor onto row 24. The guard then
  // scrolls rows 1 to 23 up by one, so the text lands on row 22, and sets the cursor back to row
  // 23.
  MoveCursor(console, 1, 23);
  WriteLineToCaller(door, "new line");
  EXPECT_EQ(CursorColumn(console), 1);
  EXPECT_EQ(CursorRow(console), 23);
  EXPECT_EQ(Row(1), "row 2");
  EXPECT_EQ(Row(22), "new line");
  EXPECT_EQ(Row(23), "");
  EXPECT_EQ(Row(24), "status 24");
  EXPECT_EQ(Row(25), "status 25");
}

TEST_F(OutputTest, GuardPutsTheCursorBackInItsColumn) {
  FillScreen();
  MoveCursor(console, 7, 24);
  GuardStatusRows(door.console);
  EXPECT_EQ(CursorColumn(console), 7);
  EXPECT_EQ(CursorRow(console), 23);
  EXPECT_EQ(Row(22), "row 23");
  EXPECT_EQ(Row(24), "status 24");
}

TEST_F(OutputTest, GuardLeavesACursorAboveTheStatusRowsAlone) {
  FillScreen();
  MoveCursor(console, 5, 23);
  GuardStatusRows(door.console);
  EXPECT_EQ(CursorRow(console), 23);
  EXPECT_EQ(Row(23), "row 23");
  EXPECT_EQ(Shown(), "");
}

TEST_F(OutputTest, WithoutStatusLinesTheWholeScreenScrolls) {
  FillScreen();
  MoveCursor(console, 1, 25);
  // Without this clearing, "bottom" would cover just the first six characters of "status 25" and
  // leave "bottom 25".
  ClearToLineEnd(console);
  WriteLineToCaller(door, "bottom");
  EXPECT_EQ(CursorRow(console), 25);
  EXPECT_EQ(Row(23), "status 24");
  EXPECT_EQ(Row(24), "bottom");
}

TEST_F(OutputTest, PromptTextMayRunOverTheStatusRowsUntilTheNextLineEnd) {
  FillScreen();
  door.session.StatusLineOn = true;
  SettleMarks();
  // Columns 75 to 80 take "012345" and "6789" wraps to columns 1 to 4 of row 24, leaving the
  // cursor at column 5. The guard acts at the line end, not in the middle of a prompt.
  MoveCursor(console, 75, 23);
  WriteToCaller(door, "0123456789");
  EXPECT_EQ(CursorRow(console), 24);
  EXPECT_EQ(CursorColumn(console), 5);
  NewLine(door);
  EXPECT_EQ(CursorRow(console), 23);
}

}  // namespace
