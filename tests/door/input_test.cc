/*
 * Drives GetKey and InputLine through a DoorFixture whose line, keyboard, clock and waiter are
 * fakes. Keys from the caller or the operator are queued at once or scheduled for a later time,
 * and scheduled ones arrive while the key wait sleeps on the fake clock. The tests then compare
 * the returned key or line, the bytes sent to the caller, the text shown locally and the lengths
 * of the sleeps. Tests that set the clock call SettleMarks before they wait, and those that need
 * their own waiter or line build a second Door around the fixture's other parts.
 */
#include "door/input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "door/output.h"
#include "door/status_lines.h"
#include "tests/support/case_name.h"
#include "tests/support/door_fixture.h"

namespace {

using namespace std::string_literals;

// Rows are filled by position, and the fields with defaults stand before line, so a row has to
// spell out echo, upper_case and max_length too. sent and shown are separate because the bell goes
// to the caller alone, and a UTF-8 caller is echoed in UTF-8 while the local screen gets code page
// 437.
struct LineCase {
  std::string name;
  std::string typed;  // by the caller, on the line
  // Sent in place of each character typed; when empty, the character itself is echoed.
  std::string echo = "";
  bool upper_case = false;
  int max_length = 78;
  std::string line;   // InputLine's result
  std::string sent;   // what the caller received
  std::string shown;  // what the local screen was given
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineEditorKeys : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineEditorKeys, ActOnTheKeyTable) {
  const LineCase& c = GetParam();
  DoorFixture f;
  f.GoRemote();
  f.CallerTypes(c.typed);
  const Str<255> line = InputLine(f.door, c.echo, c.upper_case, c.max_length);
  EXPECT_EQ(line.str(), c.line);
  EXPECT_EQ(f.line.sent, c.sent);
  EXPECT_EQ(f.Shown(), c.shown);
}

// As long as the usual limit allows, so one more character has to ring and be dropped.
const std::string k78(78, 'x');

// EraseMakesRoomAgain, with room for two: a and b are echoed, c rings, the backspace sends \b,
// space, \b to wipe b, and d takes its place, giving ad. NulIgnored needs the s suffix, as a plain
// literal converted to std::string would stop at the NUL. Where a byte such as \x0c is followed by
// a letter from a to f, the literal is split, or the letter would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Keys, LineEditorKeys,
    ::testing::Values(
        LineCase{"Ordinary", "abc\r", "", false, 78, "abc", "abc\r\n", "abc\r\n"},
        LineCase{"NulIgnored", "a\0b\r"s, "", false, 78, "ab", "ab\r\n", "ab\r\n"},
        LineCase{"ControlsIgnored", "\x01\x06\t\x0e\x0f\x11\x1b\x1c\r", "", false, 78, "", "\r\n",
                 "\r\n"},
        // Nothing typed puts a control character into a record.
        LineCase{"BellVtAndFormFeedIgnored",
                 "\a\x0b\x0c"
                 "a\r",
                 "", false, 78, "a", "a\r\n", "a\r\n"},
        LineCase{"SeparatorsIgnoredTildeKept", "\x1d\x1e\x1f~\r", "", false, 78, "~", "~\r\n",
                 "~\r\n"},
        LineCase{"BackspaceErases", "ab\bc\r", "", false, 78, "ac", "ab\b \bc\r\n", "ab\b \bc\r\n"},
        LineCase{"CtrlPErases", "ab\x10\r", "", false, 78, "a", "ab\b \b\r\n", "ab\b \b\r\n"},
        LineCase{"DelErases", "ab\x7f\r", "", false, 78, "a", "ab\b \b\r\n", "ab\b \b\r\n"},
        LineCase{"EraseOnAnEmptyLineDoesNothing", "\b\x7f\r", "", false, 78, "", "\r\n", "\r\n"},
        LineCase{"UpperCase", "abc1,z\r", "", true, 78, "ABC1,Z", "ABC1,Z\r\n", "ABC1,Z\r\n"},
        LineCase{"EchoSubstitute", "abc\r", "*", false, 78, "abc", "***\r\n", "***\r\n"},
        LineCase{"EchoSubstituteWithUpperCase", "ab\b\r", "#", true, 78, "A", "##\b \b\r\n",
                 "##\b \b\r\n"},
        LineCase{"FullLineRingsAndDrops", "abcd\r", "", false, 3, "abc", "abc\a\r\n", "abc\r\n"},
        LineCase{"EraseMakesRoomAgain", "abc\bd\r", "", false, 2, "ad", "ab\a\b \bd\r\n",
                 "ab\b \bd\r\n"},
        LineCase{"SeventyNinthCharacterRings", k78 + "y\r", "", false, 78, k78, k78 + "\a\r\n",
                 k78 + "\r\n"},
        LineCase{"CarriageReturnEndsEvenAFullLine", "ab\rcd", "", false, 2, "ab", "ab\r\n",
                 "ab\r\n"}),
    CaseName());

// A cursor, function, Home or Delete key sends an escape sequence: none of it reaches
// the line or the caller's screen.
INSTANTIATE_TEST_SUITE_P(
    KeySequences, LineEditorKeys,
    ::testing::Values(
        LineCase{"CursorFunctionAndDeleteKeys", "Hello\x1b[D\x1b[A\x1bOP\x1b[3~\r", "", false, 78,
                 "Hello", "Hello\r\n", "Hello\r\n"},
        LineCase{"ModifiedCursorKeys", "Up\x1b[A\x1b[D\x1bOA\x1b[1;5C done\r", "", false, 78,
                 "Up done", "Up done\r\n", "Up done\r\n"},
        LineCase{"HomeEndAndPageKeys", "a\x1b[H\x1b[1~\x1bOF\x1b[5~\x1b[6~\x1b[15~b\r", "", false,
                 78, "ab", "ab\r\n", "ab\r\n"},
        LineCase{"LinuxConsoleFunctionKey", "a\x1b[[Ab\r", "", false, 78, "ab", "ab\r\n", "ab\r\n"},
        LineCase{"SingleShift", "a\x1bNxb\r", "", false, 78, "ab", "ab\r\n", "ab\r\n"},
        LineCase{"AltWithALetter", "a\x1bxb\r", "", false, 78, "ab", "ab\r\n", "ab\r\n"},
        LineCase{"CharacterSetDesignation", "a\x1b(Bb\r", "", false, 78, "ab", "ab\r\n", "ab\r\n"},
        LineCase{"TitleEndedByBell",
                 "a\x1b]0;title\x07"
                 "b\r",
                 "", false, 78, "ab", "ab\r\n", "ab\r\n"},
        LineCase{"DeviceStringEndedByStringTerminator", "a\x1bP1$r\x1b\\b\r", "", false, 78, "ab",
                 "ab\r\n", "ab\r\n"},
        LineCase{"EscapeInsideASequenceStartsAnew", "a\x1b[1\x1b[Cb\r", "", false, 78, "ab",
                 "ab\r\n", "ab\r\n"},
        LineCase{"EnterAfterALoneEscapeEnds", "ab\x1b\r", "", false, 78, "ab", "ab\r\n", "ab\r\n"},
        LineCase{"EnterCutsASequenceShort", "a\x1b[1\r", "", false, 78, "a", "a\r\n", "a\r\n"},
        LineCase{"DelAfterALoneEscapeErases", "ab\x1b\x7f\r", "", false, 78, "a", "ab\b \b\r\n",
                 "ab\b \b\r\n"}),
    CaseName());

// Code page 437's letters and symbols (80h-FEh) are taken as typed; UTF-8 is translated
// to them, echoed in UTF-8, and what code page 437 lacks is dropped.
INSTANTIATE_TEST_SUITE_P(
    Letters, LineEditorKeys,
    ::testing::Values(LineCase{"CodePage437",
                               "\x90"
                               "checs caf\x82\r",
                               "", false, 78,
                               "\x90"
                               "checs caf\x82",
                               "\x90"
                               "checs caf\x82\r\n",
                               "\x90"
                               "checs caf\x82\r\n"},
                      LineCase{"CodePage437LineDrawingAndGreek", "\xc9\xcd\xbb \xe1\xe0\xfe\r", "",
                               false, 78, "\xc9\xcd\xbb \xe1\xe0\xfe",
                               "\xc9\xcd\xbb \xe1\xe0\xfe\r\n", "\xc9\xcd\xbb \xe1\xe0\xfe\r\n"},
                      LineCase{"Utf8",
                               "\xc3\x89"
                               "checs caf\xc3\xa9\r",
                               "", false, 78,
                               "\x90"
                               "checs caf\x82",
                               "\xc3\x89"
                               "checs caf\xc3\xa9\r\n",
                               "\x90"
                               "checs caf\x82\r\n"},
                      LineCase{"Utf8ThreeBytes", "\xe2\x95\x94\xe2\x94\x80\r", "", false, 78,
                               "\xc9\xc4", "\xe2\x95\x94\xe2\x94\x80\r\n", "\xc9\xc4\r\n"},
                      LineCase{"Utf8WhatCodePage437LacksIsDropped",
                               "1\xe2\x82\xac \xf0\x9f\x98\x80!\r", "", false, 78, "1 !", "1 !\r\n",
                               "1 !\r\n"},
                      LineCase{"Utf8ErasedAsOneCharacter", "\xce\xa9\x7f\xce\xa9\r", "", false, 78,
                               "\xea", "\xce\xa9\b \b\xce\xa9\r\n", "\xea\b \b\xea\r\n"},
                      LineCase{"NoBreakSpaceIgnored",
                               "a\xff"
                               "b\r",
                               "", false, 78, "ab", "ab\r\n", "ab\r\n"},
                      LineCase{"LeadByteBeforeAnotherIsCodePage437", "\xc9\xcd\r", "", false, 78,
                               "\xc9\xcd", "\xc9\xcd\r\n", "\xc9\xcd\r\n"},
                      LineCase{"UpperCaseLeavesLettersBeyondAscii", "caf\x82\r", "", true, 78,
                               "CAF\x82", "CAF\x82\r\n", "CAF\x82\r\n"}),
    CaseName());

// Whatever Enter sends ends the answer once: CR, LF, CR LF, CR NUL.
struct LineEndCase {
  std::string name;
  std::string typed;
  std::vector<std::string> lines;
};

void PrintTo(const LineEndCase& c, std::ostream* os) { *os << c.name; }

class LineEnds : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(LineEnds, EndTheAnswerOnce) {
  DoorFixture f;
  f.GoRemote();
  f.CallerTypes(GetParam().typed);
  std::string sent;
  // The calls share one stream of typed bytes. For "one\r\ntwo\r\n" the CR ends the first answer,
  // and the LF still waiting must be passed over by the second call, or that call would return an
  // empty line instead of two.
  for (const std::string& expected : GetParam().lines) {
    EXPECT_EQ(InputLine(f.door, "", false, 78).str(), expected);
    sent += expected + "\r\n";
  }
  EXPECT_EQ(f.line.sent, sent);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineEnds,
    ::testing::Values(LineEndCase{"Cr", "one\rtwo\r", {"one", "two"}},
                      LineEndCase{"Lf", "one\ntwo\n", {"one", "two"}},
                      LineEndCase{"CrLf", "one\r\ntwo\r\n", {"one", "two"}},
                      LineEndCase{"CrNul", "one\r\0two\r\0"s, {"one", "two"}},
                      LineEndCase{"LfThenCrLf", "one\ntwo\r\n", {"one", "two"}},
                      LineEndCase{"TwoCrsAreTwoEnters", "one\r\rtwo\r", {"one", "", "two"}},
                      LineEndCase{"TwoLfsAreTwoEnters", "one\n\ntwo\n", {"one", "", "two"}}),
    CaseName());

struct InputTest : ::testing::Test, DoorFixture {
  void SetUp() override { GoRemote(); }
};

TEST_F(InputTest, SnoopOffEchoesToTheCallerOnlyButErasesLocally) {
  door.session.Snoop = false;
  CallerTypes("ab\bc\r");
  EXPECT_EQ(InputLine(door, "", false, 78), "ac");
  EXPECT_EQ(line.sent, "ab\b \bc\r\n");
  // The letters and the closing CR LF are held back; the erase sequence is shown all the same.
  EXPECT_EQ(Shown(), "\b \b");
}

TEST_F(InputTest, OperatorKeysAreTheCallersInput) {
  OperatorTypes({'o', 'k', '\r'});
  EXPECT_EQ(InputLine(door, "", false, 78), "ok");
  EXPECT_EQ(line.sent, "ok\r\n");
  // Nothing was read from the line, so both letters and the Enter came from the keyboard.
  EXPECT_EQ(Calls("take"), 0);
}

TEST_F(InputTest, ALocalKeyGoesBeforeAPortCharacter) {
  CallerTypes("p");
  OperatorTypes({'l'});
  EXPECT_EQ(GetKey(door), 'l');
  EXPECT_EQ(Calls("take"), 0);
  EXPECT_EQ(GetKey(door), 'p');
}

TEST_F(InputTest, ANulFromThePortIsReturned) {
  CallerTypes("\0"s);
  // GetKey hands the NUL over as key 0; dropping it is left to InputLine, as NulIgnored shows.
  EXPECT_EQ(GetKey(door), 0);
  EXPECT_EQ(Calls("take"), 1);
}

TEST_F(InputTest, AKeyAlreadyWaitingIsTakenWithoutSleeping) {
  CallerTypes("k");
  EXPECT_EQ(GetKey(door), 'k');
  EXPECT_TRUE(waiter.waits.empty());
}

TEST_F(InputTest, TheWaitSleepsUntilTheNextFiveSecondMarkOrTheKey) {
  clock.Set(10, 15, 31);
  clock.AdvanceMs(250);
  SettleMarks();
  // Counted from now, so the key comes at 250 + 12000. The third sleep asks for 5000 ms and is cut
  // short at 3250: 3750 + 5000 + 3250 = 12000.
  Later(12'000, [this] { CallerTypes("k"); });
  EXPECT_EQ(GetKey(door), 'k');
  // 10:15:31.25 to the mark of :35, on to :40, :45; the key comes at 10:15:43.25.
  EXPECT_EQ(waiter.waits, (std::vector<int>{3750, 5000, 5000}));
  EXPECT_EQ(clock.monotonic_ms, 250 + 12'000);
}

// The time of day at the end of each sleep of the key wait.
struct WakeTimes : ScriptedWaiter {
  using ScriptedWaiter::ScriptedWaiter;
  std::vector<std::string> woke;
  void WaitForInput(int max_ms) override {
    // Sleeps first, as this is what moves the clock read below.
    ScriptedWaiter::WaitForInput(max_ms);
    // HH:MM:SS.mmm takes 12 characters and the closing NUL.
    char at[16];
    std::snprintf(at, sizeof at, "%02d:%02d:%02d.%03d", clock.time.hour, clock.time.minute,
                  clock.time.second, clock.time.milliseconds);
    woke.push_back(at);
  }
};

struct MinuteMarkCase {
  std::string name;
  int second;  // of 10:15, when the wait starts
  int milliseconds;
};

void PrintTo(const MinuteMarkCase& c, std::ostream* os) { *os << c.name; }

class WaitAcrossTheMinuteMark : public ::testing::TestWithParam<MinuteMarkCase> {};

// The status line's minute tick is due at the mark itself: the sleep before it ends
// there, not within the hundredth of a second after it.
TEST_P(WaitAcrossTheMinuteMark, EndsOnTheMarkAndTicks) {
  DoorFixture f;
  f.GoRemote();
  WakeTimes waiter(f.clock);
  Door door{{f.door.session, f.clock, f.line, f.console, waiter, f.stop}, f.environment, f.dos};
  f.clock.Set(10, 15, GetParam().second);
  f.clock.AdvanceMs(GetParam().milliseconds);
  f.SettleMarks();
  // Script times are on the monotonic clock, which AdvanceMs has already moved, hence the sum. The
  // 6500 ms outlast the longest way to the mark, 5000 ms from second 55, so the tick comes before
  // the key in every row.
  waiter.script.push_back({f.clock.monotonic_ms + 6500, [&] { f.CallerTypes("k"); }});
  EXPECT_EQ(GetKey(door), 'k');
  ASSERT_FALSE(waiter.woke.empty());
  // The first sleep must end on the mark in one go; waking early and sleeping again would put
  // another time here.
  EXPECT_EQ(waiter.woke.front(), "10:16:00.000");
  EXPECT_EQ(door.session.MinutesLeft, 4);
}

// The rows start 5000, 1000, 9, 5, 1 and 996 ms before 10:16. Those of a few milliseconds catch a
// sleep rounded up to whole hundredths: from 59.991 it would end at 10:16:00.001.
INSTANTIATE_TEST_SUITE_P(Table, WaitAcrossTheMinuteMark,
                         ::testing::Values(MinuteMarkCase{"FiveSecondsBefore", 55, 0},
                                           MinuteMarkCase{"ASecondBefore", 59, 0},
                                           MinuteMarkCase{"NineMsBefore", 59, 991},
                                           MinuteMarkCase{"FiveMsBefore", 59, 995},
                                           MinuteMarkCase{"OneMsBefore", 59, 999},
                                           MinuteMarkCase{"WithinTheLastSecond", 59, 4}),
                         CaseName());

TEST_F(InputTest, CarrierLostDuringAWaitEndsWithOneAtTheNextPass) {
  Later(500, [this] { line.carrier = false; });
  EXPECT_EQ(EndCode([&] { GetKey(door); }), 1);
  // The loss of carrier wakes the wait at 500 ms; it does not run on to the next five-second mark.
  EXPECT_EQ(clock.monotonic_ms, 500);
}

// A lone Esc at the local keyboard is the Esc key at the end of its short wait: the
// key wait wakes for it, and a key typed after it is a key of its own, not Alt and it.
TEST_F(InputTest, ALoneEscAtTheKeyboardIsAKeyWhenItsWaitEnds) {
  clock.Set(10, 15, 31);
  SettleMarks();
  Later(1000, [this] { keyboard.Type("\x1b"); });
  // Far enough behind the Esc that the first GetKey is over; the x arrives while the second one
  // sleeps.
  Later(1000 + 3 * kKeySequenceWaitMs, [this] { keyboard.Type("x"); });
  EXPECT_EQ(GetKey(door), 27);
  EXPECT_EQ(clock.monotonic_ms, 1000 + kKeySequenceWaitMs);
  // From 10:15:31 the next mark is 4000 ms off. The Esc cuts that sleep at 1000 ms, and the next
  // one lasts no longer than the Esc's own wait, at whose end key 27 is returned.
  EXPECT_EQ(waiter.waits, (std::vector<int>{4000, kKeySequenceWaitMs}));
  EXPECT_EQ(GetKey(door), 'x');
}

TEST_F(InputTest, ALoneEscFromTheCallerLeavesTheNextLetterTyped) {
  Later(1000, [this] { CallerTypes("a\x1b"); });
  // Exactly at the end of the wait the Esc is already dropped, so x counts as a letter; a
  // millisecond earlier it would have been swallowed with the Esc.
  Later(1000 + kCallerEscapeWaitMs, [this] { CallerTypes("x\r"); });
  EXPECT_EQ(InputLine(door, "", false, 78), "ax");
  EXPECT_EQ(line.sent, "ax\r\n");
}

// The key wait's looks, flushes, takes and sleeps, in order.
struct LoggedLine : FakeLine {
  // The log belongs to the test and is shared with the waiter, so line calls and sleeps stand in
  // one order. It has to outlive both.
  explicit LoggedLine(std::vector<std::string>& log) : log(log) {}
  std::vector<std::string>& log;
  size_t Take(char* buffer, size_t size) override {
    log.push_back("take");
    return FakeLine::Take(buffer, size);
  }
  void Flush() override { log.push_back("flush"); }
  void Look(int64_t) override { log.push_back("look"); }
};

struct LoggedWaiter : ScriptedWaiter {
  LoggedWaiter(FakeClock& clock, std::vector<std::string>& log) : ScriptedWaiter(clock), log(log) {}
  std::vector<std::string>& log;
  void WaitForInput(int max_ms) override {
    log.push_back("wait");
    ScriptedWaiter::WaitForInput(max_ms);
  }
};

TEST(KeyWait, WritesOutWhatWasSentBeforeEverySleepAndReadsTheLineAfterIt) {
  DoorFixture f;
  f.GoRemote();
  std::vector<std::string> log;
  LoggedLine line(log);
  LoggedWaiter waiter(f.clock, log);
  Door door{{f.door.session, f.clock, line, f.console, waiter, f.stop}, f.environment, f.dos};
  waiter.script.push_back({12'000, [&] { line.input.push_back('k'); }});
  EXPECT_EQ(GetKey(door), 'k');
  // Twelve seconds cut at five-second marks make three sleeps; being an ASSERT, it also keeps the
  // loop from passing with nothing checked.
  ASSERT_EQ(std::count(log.begin(), log.end(), "wait"), 3);
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i] != "wait") continue;
    EXPECT_EQ(log[i - 1], "flush") << "sleep " << i;
    ASSERT_LT(i + 2, log.size());
    EXPECT_EQ(log[i + 1], "look");  // the poll's: the first read after the flush
  }
  // The key is handed back as soon as it is taken, with no flush or look after it.
  EXPECT_EQ(log.back(), "take");
}

// A key already there reaches the line editor through one poll's look and one take;
// the bytes that have come are taken together.
TEST_F(InputTest, AKeyAlreadyThereCostsOnePollAndOneTake) {
  CallerTypes("k\x1b[Dz");
  EXPECT_EQ(GetKey(door), 'k');
  EXPECT_EQ(Calls("look"), 1);
  EXPECT_EQ(Calls("take"), 1);
  EXPECT_EQ(GetKey(door), 'z');
  EXPECT_EQ(Calls("look"), 2);
  // The one take brought all five bytes. The second GetKey looks at the line again, then drops the
  // cursor sequence and returns z from the bytes already held.
  EXPECT_EQ(Calls("take"), 1);
}

// Whether the terminal showed the screen model, and the model's row 24, at each sleep
// of the key wait: whatever was due is painted before the wait sleeps, so an operator
// key, a typed character or the prompt shows at once, not at the next mark.
struct PaintedAtEachWait : ScriptedWaiter {
  PaintedAtEachWait(FakeClock& clock, Console& console) : ScriptedWaiter(clock), console(console) {}
  Console& console;
  std::vector<bool> painted;
  void WaitForInput(int max_ms) override {
    // Noted before the sleep, as the event inside it may change the screen model again.
    painted.push_back(console.renderer.known && console.renderer.shown == console.screen);
    ScriptedWaiter::WaitForInput(max_ms);
  }
};

struct LocalScreenCase {
  std::string name;
  // A function or Alt key is two bytes, a 0 and then its code: 0, 0x3D is F3.
  std::vector<uint8_t> keys;  // typed at the local keyboard during the wait
  std::string row24;          // then shown in row 24
};

void PrintTo(const LocalScreenCase& c, std::ostream* os) { *os << c.name; }

class LocalScreenAtOnce : public ::testing::TestWithParam<LocalScreenCase> {};

TEST_P(LocalScreenAtOnce, EveryChangeIsPaintedBeforeTheWaitSleeps) {
  DoorFixture f;
  f.GoRemote();
  f.terminal.is_terminal = true;
  // One move code for each cell of the screen. They can all be the same, as the test compares the
  // screen models and not the bytes sent to the terminal.
  f.terminal.codes.move.assign(kScreenColumns * kScreenRows, "@");
  PaintedAtEachWait waiter(f.clock, f.console);
  Door door{{f.door.session, f.clock, f.line, f.console, waiter, f.stop}, f.environment, f.dos};
  f.clock.Set(10, 15, 31);
  f.SettleMarks();
  SelectStatusPage(door.session, door.console, door.clock, 3);
  MoveCursor(f.console, 1, 23);
  WriteToCaller(door, "=>");
  waiter.script.push_back({1000, [&] {
                             for (uint8_t key : GetParam().keys) f.keyboard.typed.push_back(key);
                           }});
  // Enter comes 2000 ms into the second sleep and ends the line, so exactly two sleeps are
  // recorded: one after the prompt, one after the key.
  waiter.script.push_back({3000, [&] { f.CallerTypes("\r"); }});
  InputLine(door, "", false, 78);
  EXPECT_EQ(waiter.painted, (std::vector<bool>{true, true}));
  EXPECT_EQ(f.Row(24).substr(0, GetParam().row24.size()), GetParam().row24);
  // The second wait began when the key came, at 10:15:32.
  EXPECT_EQ(waiter.waits, (std::vector<int>{4000, 3000}));
}

INSTANTIATE_TEST_SUITE_P(Keys, LocalScreenAtOnce,
                         ::testing::Values(LocalScreenCase{"F3", {0, 0x3D}, " Program started"},
                                           LocalScreenCase{"F1", {0, 0x3B}, ""},
                                           LocalScreenCase{"AltD", {0, 0x20}, " Program started"},
                                           LocalScreenCase{"F10", {0, 0x44}, ""},
                                           LocalScreenCase{"ATypedCharacter", {'q'}, " Program"}),
                         CaseName());

// The notice comes on a line of its own, and the answer typed so far is shown again
// after it, so the caller goes on where it stood.
TEST_F(InputTest, TheLastMinutesNoticeInterruptsAnAnswerAndShowsItAgain) {
  // The minute mark at 10:16, 30 seconds into the wait, brings this to 1 and with it the notice.
  door.session.MinutesLeft = 2;
  clock.Set(10, 15, 30);
  SettleMarks();
  WriteToCaller(door, "=>");
  CallerTypes("ab");
  // No Enter is typed, so InputLine does not return and the wait runs on until the door ends with
  // 2.
  EXPECT_EQ(EndCode([&] { InputLine(door, "", false, 78); }), 2);
  // The second ab is the answer alone; the => prompt, written outside InputLine, is not repeated.
  EXPECT_EQ(line.sent, "=>ab\r\nOne minute left\r\nab");
  EXPECT_EQ(Shown(), "=>ab\r\nOne minute left\r\nab");
}

TEST_F(InputTest, F3SelectsPageThreeAndRestartsTheInactivityCountdown) {
  // Enough minutes that the time limit does not end this wait of two and a half minutes.
  door.session.MinutesLeft = 100;
  clock.Set(10, 15, 59);
  SettleMarks();
  // 10:16:30, one minute change into the wait: the operator presses F3. 10:18:30: the
  // caller types, one minute after the wait would have ended without the fresh countdown.
  Later(31'000, [this] { OperatorTypes({0, 0x3D}); });
  Later(151'000, [this] { CallerTypes("x\r"); });
  EXPECT_EQ(InputLine(door, "", false, 78), "x");
  EXPECT_TRUE(door.session.StatusLineOn);
  EXPECT_EQ(door.session.StatusPage, 3);
  EXPECT_EQ(console.screen.at(1, 24).attribute, 0x70);
  // One warning, at 10:18: the countdown was 3 again from F3, 2 at 10:17, 1 at 10:18.
  EXPECT_EQ(line.sent, "\ax\r\n");
  // The typed x and Enter have put it back to 3.
  EXPECT_EQ(door.session.InactivityCountdown, 3);
}

TEST_F(InputTest, F10SwitchesTheStatusLinesOff) {
  // F3 goes first so that there are status lines for F10 to switch off; q and Enter then end the
  // line.
  OperatorTypes({0, 0x3D, 0, 0x44, 'q', '\r'});
  EXPECT_EQ(InputLine(door, "", false, 78), "q");
  EXPECT_FALSE(door.session.StatusLineOn);
  EXPECT_EQ(door.session.StatusPage, 10);
  EXPECT_EQ(console.screen.at(1, 24).attribute, console.StartAttr);
}

TEST_F(InputTest, AltDSwitchesSnoopAndDrawsTheStatusLines) {
  // Local keys are served before the line's, so Snoop is off by the time a is echoed, and nothing
  // of that answer is shown.
  OperatorTypes({0, 0x20});
  CallerTypes("a\r");
  EXPECT_EQ(InputLine(door, "", false, 78), "a");
  EXPECT_FALSE(door.session.Snoop);
  EXPECT_FALSE(door.session.StatusLineOn);
  EXPECT_EQ(console.screen.at(1, 24).attribute, 0x70);
  EXPECT_EQ(Shown(), "");
  OperatorTypes({0, 0x20});
  CallerTypes("b\r");
  EXPECT_EQ(InputLine(door, "", false, 78), "b");
  EXPECT_TRUE(door.session.Snoop);
  // The a typed while Snoop was off is not made up for.
  EXPECT_EQ(Shown(), "b\r\n");
}

TEST_F(InputTest, AnArrowKeyIsSwallowed) {
  // Both bytes of an arrow key have to go: the second ones are the codes of H and K and would
  // otherwise land in the answer.
  OperatorTypes({0, 0x48, 0, 0x4B});
  CallerTypes("\r");
  EXPECT_EQ(InputLine(door, "", false, 78), "");
  EXPECT_EQ(line.sent, "\r\n");
  EXPECT_FALSE(door.session.StatusLineOn);
}

TEST_F(InputTest, TypeAheadIsKeptForTheNextLine) {
  CallerTypes("one\rtwo\r");
  EXPECT_EQ(InputLine(door, "", false, 78), "one");
  EXPECT_EQ(InputLine(door, "", false, 78), "two");
}

TEST_F(InputTest, TheBufferHoldsTheLineAndItsClosingReturn) {
  CallerTypes("hi\r");
  InputLine(door, "", false, 78);
  // The CR stays in InputBuffer, while the returned line is without it, as Ordinary in the Keys
  // table shows.
  EXPECT_EQ(door.session.InputBuffer, "hi\r");
}

TEST_F(InputTest, StatusLinesAreRedrawnAfterALine) {
  // Set by hand, without drawing, so the page text found in row 24 at the end was put there by
  // InputLine.
  door.session.StatusLineOn = true;
  door.session.StatusPage = 3;
  CallerTypes("\r");
  InputLine(door, "", false, 78);
  EXPECT_NE(Row(24).find("Current Time"), std::string::npos);
}

}  // namespace
