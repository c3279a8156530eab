/*
 * Turns terminal byte strings into PC keyboard codes and compares the keys queued in the decoder:
 * an ordinary key is one byte, an extended key is 0 followed by its scan code. Table tests go
 * through Decode, which feeds all the bytes at time 0 and then ends the wait. Timing tests call
 * the feed and expire functions themselves with invented millisecond times, so nothing sleeps.
 * Terminfo sequences come from the fake keyboard and are set before a decoder is made from it.
 */
#include "screen/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/term/terminfo.h"
#include "tests/fakes/fake_keyboard.h"
#include "tests/support/case_name.h"

namespace {

using Keys = std::vector<uint8_t>;

Keys Decoded(KeyDecoder& decoder) { return Keys(decoder.keys.begin(), decoder.keys.end()); }

// All bytes at once, then the wait for anything cut short.
Keys Decode(const Keyboard& keyboard, const std::string& bytes) {
  KeyDecoder decoder = MakeKeyDecoder(keyboard);
  FeedKeyBytes(decoder, bytes, 0);
  // Exactly one wait after the feed, which is the earliest moment an unfinished sequence is
  // settled.
  ExpireKeyBytes(decoder, kKeySequenceWaitMs, false);
  return Decoded(decoder);
}

// The leading 0 says that a scan code follows, so F1 is the pair 0, 0x3B.
Keys Extended(uint8_t scan) { return {0, scan}; }

struct KeyCase {
  // Used in the failure message alone. The decoder is not told which terminal is sending, so the
  // forms of all of them must hold side by side.
  const char* terminal;
  // Some literals in the table are split after the ESC because a hex escape takes in as many hex
  // digits as follow: written in one piece, ESC and d would become a single escape.
  std::string bytes;
  Keys keys;
};

// What each kind of terminal sends, with no terminfo help.
const KeyCase kFixedForms[] = {
    {"xterm", "\x1bOP", Extended(0x3B)},
    {"xterm", "\x1bOQ", Extended(0x3C)},
    {"xterm", "\x1bOR", Extended(0x3D)},
    {"xterm", "\x1bOS", Extended(0x3E)},
    {"xterm", "\x1b[15~", Extended(0x3F)},
    {"xterm", "\x1b[17~", Extended(0x40)},
    {"xterm", "\x1b[18~", Extended(0x41)},
    {"xterm", "\x1b[19~", Extended(0x42)},
    {"xterm", "\x1b[20~", Extended(0x43)},
    {"xterm", "\x1b[21~", Extended(0x44)},
    {"xterm", "\x1b[23~", Extended(0x85)},
    {"xterm", "\x1b[A", Extended(0x48)},
    {"xterm", "\x1b[B", Extended(0x50)},
    {"xterm", "\x1b[C", Extended(0x4D)},
    {"xterm", "\x1b[D", Extended(0x4B)},
    {"xterm", "\x1bOA", Extended(0x48)},
    {"xterm", "\x1b[H", Extended(0x47)},
    {"xterm", "\x1b[F", Extended(0x4F)},
    {"xterm", "\x1b[3~", Extended(0x53)},
    {"xterm", "\x1b[5~", Extended(0x49)},
    {"xterm", "\x1b[6~", Extended(0x51)},
    {"xterm",
     "\x1b"
     "d",
     Extended(0x20)},  // Alt-D, meta sends escape
    {"xterm",
     "\x1b"
     "D",
     Extended(0x20)},                       // with Shift or Caps Lock
    {"xterm", "\xc3\xa4", Extended(0x20)},  // meta sets the eighth bit, in UTF-8
    {"xterm", "\xe4", Extended(0x20)},      // meta sets the eighth bit
    {"xterm", "\x1bx", Extended(0x2D)},     // Alt-X
    {"xterm", "\x1b[1;5P", {}},             // Ctrl-F1: swallowed whole
    {"xterm", "\x1b[200~", {}},             // bracketed paste mark
    {"linux", "\x1b[[A", Extended(0x3B)},
    {"linux", "\x1b[[B", Extended(0x3C)},
    {"linux", "\x1b[[C", Extended(0x3D)},
    {"linux", "\x1b[[D", Extended(0x3E)},
    {"linux", "\x1b[[E", Extended(0x3F)},
    {"linux", "\x1b[17~", Extended(0x40)},
    {"linux", "\x1b[21~", Extended(0x44)},
    {"linux", "\x1b[1~", Extended(0x47)},
    {"linux", "\x1b[4~", Extended(0x4F)},
    {"linux", "\x1b[2~", Extended(0x52)},
    {"tmux", "\x1bOP", Extended(0x3B)},
    {"tmux", "\x1b[15~", Extended(0x3F)},
    {"tmux", "\x1b[21~", Extended(0x44)},
    {"tmux", "\x1b[1~", Extended(0x47)},
    {"tmux", "\x1b[4~", Extended(0x4F)},
    {"tmux",
     "\x1b"
     "d",
     Extended(0x20)},
    {"rxvt", "\x1b[11~", Extended(0x3B)},
    {"rxvt", "\x1b[14~", Extended(0x3E)},
    {"rxvt", "\x1b[7~", Extended(0x47)},
    {"any", "a", {'a'}},
    {"any", "\r", {13}},
    {"any", "\x7f", {127}},
    {"any", "\b", {8}},
    {"any", "\t", {9}},
    {"any", "\x1b", {27}},  // lone ESC, after the wait
    {"any", "\x1b\x1b", {27, 27}},
    {"any",
     "\x1b"
     "1",
     {27, '1'}},
    {"any", "\xc3\xa9", {0x82}},      // e acute in code page 437
    {"any", "\xe2\x96\x88", {0xDB}},  // full block
    {"any", "\xe2\x82\xac", {}},      // the euro sign has no code
    {"any", "\x80", {0x80}},
    {"any", "\x1bOP\x1b[21~x", {0, 0x3B, 0, 0x44, 'x'}},
};

TEST(KeyDecoder, FixedFormsOfEachTerminal) {
  // With no sequences set, the decoder has just its built-in forms to go by.
  FakeKeyboard no_terminfo;
  for (const KeyCase& c : kFixedForms)
    EXPECT_EQ(Decode(no_terminfo, c.bytes), c.keys)
        << c.terminal << " " << testing::PrintToString(c.bytes);
}

TEST(KeyDecoder, SequenceSplitAcrossReadsIsStillOneKey) {
  FakeKeyboard keyboard;
  KeyDecoder decoder = MakeKeyDecoder(keyboard);
  FeedKeyBytes(decoder, "\x1b[", 0);
  EXPECT_TRUE(decoder.keys.empty());
  FeedKeyBytes(decoder, "1", 60);
  // The wait runs from the latest byte, not the first: counted from 0 it would be over 59 ms
  // before this call, yet the sequence must still be pending.
  ExpireKeyBytes(decoder, 60 + kKeySequenceWaitMs - 1, false);
  EXPECT_TRUE(decoder.keys.empty());
  // This comes 90 ms after the previous piece, so the test needs a wait longer than that.
  FeedKeyBytes(decoder, "5~", 150);
  EXPECT_EQ(Decoded(decoder), Extended(0x3F));
}

TEST(KeyDecoder, LoneEscapeWaitsThenCounts) {
  FakeKeyboard keyboard;
  KeyDecoder decoder = MakeKeyDecoder(keyboard);
  FeedKeyBytes(decoder, "\x1b", 1000);
  // One millisecond short of the wait nothing may come out; at the full wait the ESC counts as a
  // key.
  ExpireKeyBytes(decoder, 1000 + kKeySequenceWaitMs - 1, false);
  EXPECT_TRUE(decoder.keys.empty());
  ExpireKeyBytes(decoder, 1000 + kKeySequenceWaitMs, false);
  EXPECT_EQ(Decoded(decoder), Keys{27});
}

TEST(KeyDecoder, EscapeThenAKeyTypedLaterAreTwoKeys) {
  FakeKeyboard keyboard;
  KeyDecoder decoder = MakeKeyDecoder(keyboard);
  FeedKeyBytes(decoder, "\x1b", 0);
  // The ESC is settled before the letter arrives. Joined, the two bytes would be Alt-D, which is
  // 0, 0x20.
  ExpireKeyBytes(decoder, 500, false);
  FeedKeyBytes(decoder, "d", 500);
  EXPECT_EQ(Decoded(decoder), (Keys{27, 'd'}));
}

// Bytes typed at given milliseconds, each piece fed as it comes, and the keys made by
// the time the last piece is fed (nothing expired by a wait in between).
struct TimedKeysCase {
  std::string name;
  std::vector<std::pair<int64_t, std::string>> typed;
  Keys keys;
};

// Found by gtest through the argument's namespace, so it has to stay beside the type. Failures
// then show the case name instead of a dump of the struct.
void PrintTo(const TimedKeysCase& c, std::ostream* os) { *os << c.name; }

class KeyDecoderTimes : public testing::TestWithParam<TimedKeysCase> {};

// A lone Esc is the Esc key once the short wait has passed, whatever comes after it;
// bytes that come within the wait still make one key.
TEST_P(KeyDecoderTimes, ALoneEscapeIsDecidedByTheGapBeforeTheNextByte) {
  FakeKeyboard keyboard;
  KeyDecoder decoder = MakeKeyDecoder(keyboard);
  // Expire is never called here, so the feed itself has to compare the arrival time with that of
  // the pending bytes before it joins the new ones to them.
  for (const auto& [at_ms, bytes] : GetParam().typed) FeedKeyBytes(decoder, bytes, at_ms);
  EXPECT_EQ(Decoded(decoder), GetParam().keys);
}

// The first two cases pin the boundary: a gap equal to the wait gives 27 and x, and one
// millisecond less gives Alt-X, 0 and 0x2D. Names must be unique within the table, since gtest
// builds the test names from them.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyDecoderTimes,
    testing::Values(
        TimedKeysCase{"EscThenALetterLater", {{0, "\x1b"}, {kKeySequenceWaitMs, "x"}}, {27, 'x'}},
        TimedKeysCase{"EscThenALetterWithinTheWait",
                      {{0, "\x1b"}, {kKeySequenceWaitMs - 1, "x"}},
                      Extended(0x2D)},
        TimedKeysCase{"EscThenF3Later", {{0, "\x1b"}, {500, "\x1bOR"}}, {27, 0, 0x3D}},
        TimedKeysCase{"CursorKeySplitWithinTheWait", {{0, "\x1b["}, {60, "A"}}, Extended(0x48)},
        TimedKeysCase{"TwoEscsLaterThenALetterLater",
                      {{0, "\x1b"}, {200, "\x1b"}, {400, "d"}},
                      {27, 27, 'd'}}),
    CaseName());

TEST(KeyDecoder, APendingKeyIsDueWhenItsWaitEnds) {
  FakeKeyboard keyboard;
  KeyDecoder decoder = MakeKeyDecoder(keyboard);
  // Nothing is pending, so there is no deadline; -1 keeps that apart from 0, which means due now.
  EXPECT_EQ(KeyBytesDueInMs(decoder, 0), -1);
  FeedKeyBytes(decoder, "\x1b", 1000);
  EXPECT_EQ(KeyBytesDueInMs(decoder, 1000), kKeySequenceWaitMs);
  EXPECT_EQ(KeyBytesDueInMs(decoder, 1030), kKeySequenceWaitMs - 30);
  // Long overdue is reported as 0, not as a negative number that could be mistaken for the idle
  // answer.
  EXPECT_EQ(KeyBytesDueInMs(decoder, 5000), 0);
  // Asking about 5000 settled nothing: the ESC is still pending, and these bytes at 1010 complete
  // F3 and clear the deadline.
  FeedKeyBytes(decoder, "OR", 1010);
  EXPECT_EQ(KeyBytesDueInMs(decoder, 1010), -1);
}

TEST(KeyDecoder, CtrlCIsABreakNotAKey) {
  FakeKeyboard keyboard;
  KeyDecoder decoder = MakeKeyDecoder(keyboard);
  FeedKeyBytes(decoder, "a\x03", 0);
  // Byte 3 raises this flag and stays out of the queue, while the letter typed before it is kept.
  EXPECT_TRUE(decoder.ctrl_break);
  EXPECT_EQ(Decoded(decoder), Keys{'a'});
}

TEST(KeyDecoder, TerminfoFormsComeFirst) {
  FakeKeyboard keyboard;
  // None of these is in the fixed table, so a match has to come from terminfo.
  keyboard.key_sequences = {{"kf1", "\x1b[999q"}, {"kf10", "\x1b[[J"}, {"kcuu1", "\x1bOx"}};
  EXPECT_EQ(Decode(keyboard, "\x1b[999q"), Extended(0x3B));
  EXPECT_EQ(Decode(keyboard, "\x1b[[J"), Extended(0x44));
  EXPECT_EQ(Decode(keyboard, "\x1bOx"), Extended(0x48));
  EXPECT_EQ(Decode(keyboard, "\x1bOP"), Extended(0x3B));  // the fixed forms still hold
}

TEST(KeyDecoder, OneByteTerminfoFormDoesNotHideAKey) {
  FakeKeyboard keyboard;
  // Taken at its word, this entry would turn the letter q into F1.
  keyboard.key_sequences = {{"kf1", "q"}};
  EXPECT_EQ(Decode(keyboard, "q"), Keys{'q'});
}

// The function keys as each installed terminfo entry gives them, decoded.
TEST(KeyDecoder, FunctionKeysOfInstalledTerminfoEntries) {
  // Counts the keys compared, so a machine without these entries reports a skip instead of a pass
  // that tested nothing.
  int checked = 0;
  for (const char* term : {"xterm", "xterm-256color", "linux", "screen", "tmux", "vt100"}) {
    TerminfoEntry entry = ReadTerminfo(term);
    if (!entry.found) continue;
    FakeKeyboard keyboard;
    keyboard.key_sequences = entry.keys;
    // Stops at F10 because the scan codes run on without a gap only that far: F1 is 0x3B and F10
    // is 0x44, but F11 is 0x85.
    for (int n = 1; n <= 10; ++n) {
      auto it = entry.keys.find("kf" + std::to_string(n));
      if (it == entry.keys.end()) continue;
      EXPECT_EQ(Decode(keyboard, it->second), Extended(static_cast<uint8_t>(0x3A + n)))
          << term << " F" << n;
      ++checked;
    }
  }
  if (checked == 0) GTEST_SKIP() << "no terminfo entries installed";
}

TEST(Terminfo, KnownEntriesGiveTheirFunctionKeys) {
  TerminfoEntry linux_console = ReadTerminfo("linux");
  TerminfoEntry xterm = ReadTerminfo("xterm");
  // Both entries are needed for the checks below, so either one missing skips the whole test.
  if (!linux_console.found || !xterm.found) GTEST_SKIP() << "terminfo entries missing";
  EXPECT_EQ(linux_console.keys["kf1"], "\x1b[[A");
  EXPECT_EQ(linux_console.keys["kf5"], "\x1b[[E");
  EXPECT_EQ(xterm.keys["kf1"], "\x1bOP");
  EXPECT_EQ(xterm.keys["kf10"], "\x1b[21~");
  EXPECT_FALSE(ReadTerminfo("no-such-terminal-type").found);
}

}  // namespace
