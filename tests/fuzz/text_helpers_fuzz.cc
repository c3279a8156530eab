// The text helpers on arbitrary texts: nothing reads past a text, positions stay inside
// it, results are pieces of their argument, and a number text reads back.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "upload/text_helpers.h"

namespace {

// The texts the helpers work on hold at most 255 characters.
std::string_view Held(std::string_view text) { return text.substr(0, 255); }

// Each helper is given the whole text, yet its result is measured against the held part, so a
// 300-character text must come back as 255 characters from all three.
void CheckCase(std::string_view text) {
  std::string_view held = Held(text);
  Text upper = UpperText(text);
  Text lower = LowerText(text);
  Text proper = ProperName(text);
  FUZZ_CHECK(upper.size() == static_cast<int>(held.size()));
  FUZZ_CHECK(lower.size() == upper.size() && proper.size() == upper.size());
  // Lowering first must lose nothing that raising needs: both routes have to end in the same text.
  FUZZ_CHECK(UpperText(lower.view()) == upper.view());
  for (int i = 0; i < upper.size(); ++i) {
    FUZZ_CHECK(UpperAsciiChar(proper[i]) == upper[i]);
    FUZZ_CHECK(!(upper[i] >= 'a' && upper[i] <= 'z'));
  }
}

void CheckTrim(std::string_view text, Trim where, char c) {
  std::string_view held = Held(text);
  Text trimmed = TrimChar(where, c, text);
  FUZZ_CHECK(trimmed.size() <= static_cast<int>(held.size()));
  if (where == Trim::kEvery) {
    FUZZ_CHECK(trimmed.view().find(c) == std::string_view::npos);
  } else {
    // What is left must be one unbroken piece of the text. A text trimmed away completely passes
    // too, as an empty piece is found at position 0.
    FUZZ_CHECK(held.find(trimmed.view()) != std::string_view::npos);
  }
}

// Positions count from 1 and 0 means no such word, hence the -1 in each index into held. The four
// numbers may be zero or negative, and the helpers still have to answer with a valid position or
// piece.
void CheckWords(std::string_view text, int start, int n, int first, int count) {
  std::string_view held = Held(text);
  int length = static_cast<int>(held.size());
  int words = WordCount(text);
  // Words need a space between them, so "a b c" with its 5 characters reaches the bound of 3.
  FUZZ_CHECK(words >= 0 && words <= (length + 1) / 2);
  for (int k = 1; k <= words; ++k) {
    int at = WordAt(k, text);
    FUZZ_CHECK(at >= 1 && at <= length && held[at - 1] != ' ');
    // Index at - 2 is the character before the word, so a position in the middle of a word fails
    // here.
    FUZZ_CHECK(at == 1 || held[at - 2] == ' ');
  }
  FUZZ_CHECK(WordAt(words + 1, text) == 0);
  int position = WordStart(start, n, text);
  FUZZ_CHECK(position == 0 || (position >= 1 && position <= length && held[position - 1] != ' '));
  FUZZ_CHECK(position == 0 || position >= start);
  Text range = WordRange(text, first, count);
  FUZZ_CHECK(held.find(range.view()) != std::string_view::npos);
  FUZZ_CHECK(range.empty() || range[0] != ' ');
}

void CheckNumbers(std::string_view text, int32_t value) {
  (void)TextNumber(text);
  Text number = NumberText(value);
  // The number reads back as its low 16 bits, signed: 65537 gives 1 and 40000 gives -25536.
  FUZZ_CHECK(TextNumber(number.view()) == static_cast<int16_t>(static_cast<uint16_t>(value)));
  std::string spaced = "  " + number.str();
  FUZZ_CHECK(TextNumber(spaced) == TextNumber(number.view()));
}

}  // namespace

// Input: which trim (its value modulo 4), character, start, word number, first, count, four value
// bytes, then the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  Trim where = static_cast<Trim>(in.Byte() % 4);
  char c = static_cast<char>(in.Byte());
  // The signed cast brings in negative arguments: byte 255 becomes -1.
  int start = static_cast<int8_t>(in.Byte());
  int n = static_cast<int8_t>(in.Byte());
  int first = static_cast<int8_t>(in.Byte());
  int count = static_cast<int8_t>(in.Byte());
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | in.Byte();
  std::string_view text = in.Rest();

  CheckCase(text);
  CheckTrim(text, where, c);
  // A space is tried on each input as well, since an arbitrary character seldom occurs at the ends
  // of the text.
  CheckTrim(text, where, ' ');
  CheckWords(text, start, n, first, count);
  CheckNumbers(text, static_cast<int32_t>(value));
  return 0;
}
