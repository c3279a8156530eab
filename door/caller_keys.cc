#include "door/caller_keys.h"

#include "platform/line/utf8_to_cp437.h"

namespace {

using State = CallerKeys::State;

constexpr uint8_t kNul = 0x00;
constexpr uint8_t kBel = 0x07;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kDel = 0x7F;

// A control character, DEL or a byte beyond ASCII ends an escape sequence cut short and
// counts as typed: Enter after a lone Esc still ends the answer.
bool EndsASequence(uint8_t byte) { return byte < 0x20 || byte >= kDel; }

void Key(CallerKeys& keys, uint8_t byte) {
  keys.after_cr = false;
  keys.ready.push_back(static_cast<char>(byte));
}

// How many bytes a UTF-8 character starting with lead has; 0 when lead starts none.
size_t Utf8Length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether byte can follow the bytes of a UTF-8 character so far (no overlong form, no
// surrogate, nothing past U+10FFFF).
bool Continues(const std::string& so_far, uint8_t byte) {
  if (byte < 0x80 || byte > 0xBF) return false;
  if (so_far.size() != 1) return true;
  switch (static_cast<uint8_t>(so_far[0])) {
    case 0xE0:
      return byte >= 0xA0;
    case 0xED:
      return byte <= 0x9F;
    case 0xF0:
      return byte >= 0x90;
    case 0xF4:
      return byte <= 0x8F;
    default:
      return true;
  }
}

void Text(CallerKeys& keys, uint8_t byte);

// Bytes held as the start of a UTF-8 character that did not come whole: code page 437.
void GiveUpUtf8(CallerKeys& keys) {
  if (keys.letters == CallerKeys::Letters::kUnknown) keys.letters = CallerKeys::Letters::kCp437;
  for (char held : keys.utf8) Key(keys, static_cast<uint8_t>(held));
  keys.utf8.clear();
  keys.state = State::kText;
}

void Utf8(CallerKeys& keys, uint8_t byte) {
  if (!Continues(keys.utf8, byte)) {
    GiveUpUtf8(keys);
    Text(keys, byte);
    return;
  }
  keys.utf8.push_back(static_cast<char>(byte));
  if (keys.utf8.size() < keys.utf8_length) return;
  keys.letters = CallerKeys::Letters::kUtf8;
  uint8_t letter = 0;
  // What code page 437 lacks, and its controls and no-break space, are dropped.
  if (Utf8ToCp437(keys.utf8, letter) && letter >= 0x80 && letter < 0xFF) Key(keys, letter);
  keys.utf8.clear();
  keys.state = State::kText;
}

void Text(CallerKeys& keys, uint8_t byte) {
  if (byte == kEsc) {
    keys.after_cr = false;
    keys.state = State::kEscape;
    return;
  }
  if ((byte == kLf || byte == kNul) && keys.after_cr) {
    keys.after_cr = false;  // the rest of a CR LF or CR NUL
    return;
  }
  if (byte == kLf) {
    Key(keys, kCr);  // Enter as a raw client sends it
    return;
  }
  if (byte >= 0x80 && keys.letters != CallerKeys::Letters::kCp437) {
    if (const size_t length = Utf8Length(byte); length > 0) {
      keys.utf8.assign(1, static_cast<char>(byte));
      keys.utf8_length = length;
      keys.state = State::kUtf8;
      return;
    }
    // A byte no UTF-8 character starts with: the terminal sends code page 437.
    if (keys.letters == CallerKeys::Letters::kUnknown) keys.letters = CallerKeys::Letters::kCp437;
  }
  Key(keys, byte);
  keys.after_cr = byte == kCr;
}

void Escape(CallerKeys& keys, uint8_t byte) {
  if (byte == kEsc) return;  // starts anew
  if (EndsASequence(byte)) {
    keys.state = State::kText;
    Text(keys, byte);
    return;
  }
  switch (byte) {
    case '[':
      keys.state = State::kControlFirst;
      return;
    case 'O':
    case 'N':
      keys.state = State::kOneMore;
      return;
    case 'P':
    case 'X':
    case ']':
    case '^':
    case '_':
      keys.state = State::kString;
      return;
    default:
      keys.state = byte < 0x30 ? State::kIntermediate : State::kText;
  }
}

}  // namespace

void FeedCallerByte(CallerKeys& keys, uint8_t byte, int64_t now_ms) {
  if (keys.state == State::kEscape && now_ms - keys.escape_at_ms >= kCallerEscapeWaitMs)
    keys.state = State::kText;  // that ESC was the key alone
  if (byte == kEsc) keys.escape_at_ms = now_ms;
  switch (keys.state) {
    case State::kText:
      Text(keys, byte);
      return;
    case State::kUtf8:
      Utf8(keys, byte);
      return;
    case State::kEscape:
      Escape(keys, byte);
      return;
    case State::kString:
      if (byte == kBel) {
        keys.state = State::kText;
      } else if (byte == kEsc) {
        keys.state = State::kStringEscape;
      } else if (EndsASequence(byte) && byte < 0x80) {
        keys.state = State::kText;
        Text(keys, byte);
      }
      return;
    case State::kStringEscape:
      if (byte == '\\') {
        keys.state = State::kText;
      } else {
        keys.state = State::kEscape;
        Escape(keys, byte);
      }
      return;
    default:
      break;
  }
  // The sequences that end at a byte of their own.
  if (byte == kEsc) {
    keys.state = State::kEscape;
    return;
  }
  if (EndsASequence(byte)) {
    keys.state = State::kText;
    Text(keys, byte);
    return;
  }
  switch (keys.state) {
    case State::kControlFirst:
      if (byte == '[') {
        keys.state = State::kOneMore;
        return;
      }
      [[fallthrough]];
    case State::kControlSequence:
      keys.state = byte >= 0x40 ? State::kText : State::kControlSequence;
      return;
    case State::kIntermediate:
      if (byte >= 0x30) keys.state = State::kText;
      return;
    default:  // kOneMore
      keys.state = State::kText;
      return;
  }
}
