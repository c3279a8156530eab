#include "screen/key_decoder.h"

#include <algorithm>
#include <utility>

#include "base/ascii.h"
#include "base/cp437.h"

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kCtrlC = 0x03;

// Alt with a letter: the scan code of the letter's key, a to z.
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

bool AltLetterScan(uint8_t letter, uint8_t& scan) {
  letter = static_cast<uint8_t>(LowerAsciiChar(static_cast<char>(letter)));
  if (letter < 'a' || letter > 'z') return false;
  scan = kLetterScan[letter - 'a'];
  return true;
}

// Terminfo key capabilities and the PC keys they stand for.
constexpr std::pair<const char*, uint8_t> kTerminfoKeys[] = {
    {"kf1", 0x3B},   {"kf2", 0x3C},   {"kf3", 0x3D},   {"kf4", 0x3E},   {"kf5", 0x3F},
    {"kf6", 0x40},   {"kf7", 0x41},   {"kf8", 0x42},   {"kf9", 0x43},   {"kf10", 0x44},
    {"kf11", 0x85},  {"kf12", 0x86},  {"kcuu1", 0x48}, {"kcud1", 0x50}, {"kcub1", 0x4B},
    {"kcuf1", 0x4D}, {"khome", 0x47}, {"kend", 0x4F},  {"kpp", 0x49},   {"knp", 0x51},
    {"kich1", 0x52}, {"kdch1", 0x53}, {"kcbt", 0x0F},
};

void Emit(KeyDecoder& d, uint8_t key) { d.keys.push_back(key); }
void EmitExtended(KeyDecoder& d, uint8_t scan) {
  d.keys.push_back(0);
  d.keys.push_back(scan);
}

// Decodes one key from the front of the pending bytes and returns how many bytes it
// took; 0 when more bytes may still complete it (never when final).
size_t DecodeOne(KeyDecoder& d, bool final) {
  std::string_view p = d.pending;
  size_t best = 0;
  uint8_t best_scan = 0;
  bool longer_possible = false;
  for (const KeySequence& s : d.sequences) {
    if (s.bytes.size() <= p.size()) {
      if (s.bytes.size() > best && p.starts_with(s.bytes)) {
        best = s.bytes.size();
        best_scan = s.scan_code;
      }
    } else if (std::string_view(s.bytes).starts_with(p)) {
      longer_possible = true;
    }
  }
  if (longer_possible && !final) return 0;
  if (best > 0) {
    EmitExtended(d, best_scan);
    return best;
  }

  uint8_t b = static_cast<uint8_t>(p[0]);
  if (b == kEsc) {
    if (p.size() == 1) {
      if (!final) return 0;
      Emit(d, kEsc);
      return 1;
    }
    uint8_t next = static_cast<uint8_t>(p[1]);
    if (next == '[') {
      // A control sequence the table does not know: swallowed whole, so none of its
      // bytes reaches a line being typed.
      size_t i = 2;
      while (i < p.size() && p[i] >= 0x20 && p[i] <= 0x3F) ++i;
      if (i == p.size()) return final ? p.size() : 0;
      return p[i] >= 0x40 && p[i] <= 0x7E ? i + 1 : i;
    }
    if (next == 'O') {
      if (p.size() < 3) return final ? p.size() : 0;
      return 3;
    }
    uint8_t scan = 0;
    if (AltLetterScan(next, scan)) {
      EmitExtended(d, scan);
      return 2;
    }
    Emit(d, kEsc);  // ESC before anything else: the ESC key, then that key
    return 1;
  }
  if (b == kCtrlC) {
    d.ctrl_break = true;
    return 1;
  }
  if (b >= 0x80) {
    size_t need = b >= 0xC2 && b <= 0xDF   ? 1
                  : b >= 0xE0 && b <= 0xEF ? 2
                  : b >= 0xF0 && b <= 0xF4 ? 3
                                           : 0;
    if (need > 0) {
      size_t have = 1;
      while (have < p.size() && have <= need && (static_cast<uint8_t>(p[have]) & 0xC0) == 0x80)
        ++have;
      if (have == need + 1) {
        char32_t c = b & (0x3F >> need);
        for (size_t i = 1; i <= need; ++i) c = (c << 6) | (static_cast<uint8_t>(p[i]) & 0x3F);
        uint8_t byte = 0;
        if (c == 0xE4) {
          EmitExtended(d, kScanAltD);  // Alt-D sent as a meta character in UTF-8
        } else if (UnicodeToCp437(c, byte)) {
          Emit(d, byte);
        }  // a character code page 437 lacks is dropped
        return need + 1;
      }
      if (have == p.size() && !final) return 0;
    }
    // Not UTF-8: a meta key sent with the eighth bit set.
    uint8_t scan = 0;
    if (AltLetterScan(b & 0x7F, scan)) {
      EmitExtended(d, scan);
      return 1;
    }
  }
  Emit(d, b);
  return 1;
}

void Decode(KeyDecoder& d, bool final) {
  while (!d.pending.empty()) {
    size_t used = DecodeOne(d, final);
    if (used == 0) return;
    d.pending.erase(0, used);
  }
}

}  // namespace

const std::vector<KeySequence>& FixedKeySequences() {
  static const std::vector<KeySequence> sequences = {
      // xterm, tmux, screen: F1 to F4 as SS3, F5 to F12 as CSI n ~.
      {"\x1bOP", 0x3B},
      {"\x1bOQ", 0x3C},
      {"\x1bOR", 0x3D},
      {"\x1bOS", 0x3E},
      {"\x1b[11~", 0x3B},
      {"\x1b[12~", 0x3C},
      {"\x1b[13~", 0x3D},
      {"\x1b[14~", 0x3E},
      {"\x1b[15~", 0x3F},
      {"\x1b[17~", 0x40},
      {"\x1b[18~", 0x41},
      {"\x1b[19~", 0x42},
      {"\x1b[20~", 0x43},
      {"\x1b[21~", 0x44},
      {"\x1b[23~", 0x85},
      {"\x1b[24~", 0x86},
      // The Linux console: F1 to F5.
      {"\x1b[[A", 0x3B},
      {"\x1b[[B", 0x3C},
      {"\x1b[[C", 0x3D},
      {"\x1b[[D", 0x3E},
      {"\x1b[[E", 0x3F},
      // Cursor keys, normal and application mode.
      {"\x1b[A", 0x48},
      {"\x1b[B", 0x50},
      {"\x1b[C", 0x4D},
      {"\x1b[D", 0x4B},
      {"\x1bOA", 0x48},
      {"\x1bOB", 0x50},
      {"\x1bOC", 0x4D},
      {"\x1bOD", 0x4B},
      {"\x1b[H", 0x47},
      {"\x1bOH", 0x47},
      {"\x1b[1~", 0x47},
      {"\x1b[7~", 0x47},
      {"\x1b[F", 0x4F},
      {"\x1bOF", 0x4F},
      {"\x1b[4~", 0x4F},
      {"\x1b[8~", 0x4F},
      {"\x1b[2~", 0x52},
      {"\x1b[3~", 0x53},
      {"\x1b[5~", 0x49},
      {"\x1b[6~", 0x51},
      {"\x1b[Z", 0x0F},
      // Alt-D in UTF-8 (U+00E4); ESC d and the byte E4h are decoded as Alt-letters.
      {"\xc3\xa4", kScanAltD},
  };
  return sequences;
}

KeyDecoder MakeKeyDecoder(const Keyboard& keyboard) {
  KeyDecoder decoder;
  for (const auto& [capability, scan] : kTerminfoKeys) {
    std::string bytes = keyboard.KeySequence(capability);
    // A one-byte form would hide an ordinary key.
    if (bytes.size() >= 2) decoder.sequences.push_back({bytes, scan});
  }
  const std::vector<KeySequence>& fixed = FixedKeySequences();
  decoder.sequences.insert(decoder.sequences.end(), fixed.begin(), fixed.end());
  return decoder;
}

void FeedKeyBytes(KeyDecoder& decoder, std::string_view bytes, int64_t now_ms) {
  if (bytes.empty()) return;
  ExpireKeyBytes(decoder, now_ms, false);
  decoder.pending.append(bytes);
  Decode(decoder, false);
  decoder.pending_since_ms = now_ms;  // the wait counts from the last byte typed
}

void ExpireKeyBytes(KeyDecoder& decoder, int64_t now_ms, bool force) {
  if (decoder.pending.empty()) return;
  if (!force && now_ms - decoder.pending_since_ms < kKeySequenceWaitMs) return;
  Decode(decoder, true);
}

int KeyBytesDueInMs(const KeyDecoder& decoder, int64_t now_ms) {
  if (decoder.pending.empty()) return -1;
  const int64_t left = decoder.pending_since_ms + kKeySequenceWaitMs - now_ms;
  return static_cast<int>(std::clamp<int64_t>(left, 0, kKeySequenceWaitMs));
}
