// The caller's bytes as keys for the line editor. A terminal sends more than letters: an
// escape sequence for each cursor, function, Home or Delete key, CR, LF, CR LF or CR NUL
// for Enter, and letters beyond ASCII in UTF-8 or in code page 437. Keys come out as
// the line editor takes them: every escape sequence swallowed whole, each Enter one CR,
// UTF-8 translated to code page 437 (what it lacks dropped), code page 437 as it is.
#pragma once

#include <cstdint>
#include <string>

struct CallerKeys {
  enum class State : uint8_t {
    kText,
    kEscape,           // after ESC
    kControlSequence,  // ESC [ parameters, intermediates, then a final byte
    kControlFirst,     // right after ESC [: a second [ is the Linux console's F1-F5
    kOneMore,          // ESC O, ESC N, ESC [ [: one more byte belongs to it
    kIntermediate,     // ESC and bytes 20h-2Fh, until a final byte
    kString,           // ESC P, X, ], ^ or _: up to BEL or ESC backslash
    kStringEscape,     // ESC inside a string
    kUtf8,             // bytes of a UTF-8 character so far in `utf8`
  };
  State state = State::kText;
  bool after_cr = false;     // the last key was a CR: an LF or NUL next belongs to it
  int64_t escape_at_ms = 0;  // when the ESC of State::kEscape came
  // How the caller's terminal sends letters beyond ASCII, as its first such letter
  // showed: in UTF-8 (echoed so), or in code page 437 (whose line drawing can look like
  // UTF-8, so it is never read as such). In UTF-8, bytes that make no character are
  // still taken as code page 437.
  enum class Letters : uint8_t { kUnknown, kUtf8, kCp437 };
  Letters letters = Letters::kUnknown;
  std::string utf8;  // the character's bytes so far
  size_t utf8_length = 0;
  std::string ready;  // keys made, not yet taken
};

// An ESC with nothing after it for this long was the Esc key alone: it is dropped, and
// the next byte is typed anew. Longer than at the local keyboard: a sequence can come in
// two pieces over a network.
constexpr int kCallerEscapeWaitMs = 250;

// Takes the caller's next byte, come at now_ms on a monotonic clock; the keys it
// completes are appended to keys.ready.
void FeedCallerByte(CallerKeys& keys, uint8_t byte, int64_t now_ms);
// Whether the caller's letters beyond ASCII are to be echoed in UTF-8.
inline bool Utf8Caller(const CallerKeys& keys) {
  return keys.letters == CallerKeys::Letters::kUtf8;
}
