#include "platform/line/utf8_to_cp437.h"

#include <iconv.h>

namespace {

// Opened once, on the first letter beyond ASCII, and kept for the run: opening loads
// the converter's module.
iconv_t Converter() {
  static const iconv_t converter = iconv_open("IBM437", "UTF-8");
  return converter;
}

}  // namespace

bool Utf8ToCp437(std::string_view character, uint8_t& byte) {
  const iconv_t converter = Converter();
  if (converter == reinterpret_cast<iconv_t>(-1) || character.empty()) return false;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);  // a fresh state for each character
  char* in = const_cast<char*>(character.data());
  size_t in_left = character.size();
  char out[4];
  char* out_at = out;
  size_t out_left = sizeof out;
  if (iconv(converter, &in, &in_left, &out_at, &out_left) == static_cast<size_t>(-1)) return false;
  if (in_left != 0 || out_at - out != 1) return false;
  byte = static_cast<uint8_t>(out[0]);
  return true;
}
