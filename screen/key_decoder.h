// Turns the bytes a terminal sends for keys into PC keys: an ordinary key is its code
// page 437 byte, an extended key is 0 followed by its scan code. Function keys, cursor
// keys and Alt-letters are known in the forms of xterm-like terminals, tmux and the
// Linux console, and in the forms the terminal's terminfo entry gives.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/term/keyboard.h"

// An escape sequence (or any byte sequence) that a terminal sends for one key.
struct KeySequence {
  std::string bytes;
  uint8_t scan_code;
};

// A lone ESC, or a sequence cut short, counts as typed when nothing follows this long.
constexpr int kKeySequenceWaitMs = 100;

// PC scan codes of the extended keys the decoder knows.
constexpr uint8_t kScanF1 = 0x3B;  // F1 to F10: 3Bh to 44h
constexpr uint8_t kScanF10 = 0x44;
constexpr uint8_t kScanAltD = 0x20;

struct KeyDecoder {
  std::vector<KeySequence> sequences;  // terminfo's forms first, then the fixed forms
  std::string pending;                 // bytes of a key not yet complete
  int64_t pending_since_ms = 0;
  std::deque<uint8_t> keys;  // decoded: ordinary keys, or 0 and a scan code
  bool ctrl_break = false;   // Ctrl-C was typed
};

// The fixed forms: xterm, tmux and the Linux console.
const std::vector<KeySequence>& FixedKeySequences();
// The decoder for a keyboard: its terminfo forms, then the fixed ones.
KeyDecoder MakeKeyDecoder(const Keyboard& keyboard);

// Takes typed bytes and decodes what is complete. now_ms is a monotonic time. Bytes
// still pending from kKeySequenceWaitMs or more before count as typed first: a lone ESC
// does not join what is typed after its wait.
void FeedKeyBytes(KeyDecoder& decoder, std::string_view bytes, int64_t now_ms);
// Milliseconds until ExpireKeyBytes decodes what is pending (0: it is due); -1 when
// nothing is.
int KeyBytesDueInMs(const KeyDecoder& decoder, int64_t now_ms);
// Decodes a pending key that has waited kKeySequenceWaitMs (or at once with force):
// a lone ESC becomes key 27.
void ExpireKeyBytes(KeyDecoder& decoder, int64_t now_ms, bool force);
