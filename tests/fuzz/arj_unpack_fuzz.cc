// ARJ's unpacking on arbitrary bytes: never a crash or a hang, and either exactly the
// size asked for or nothing at all.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/archive/arj_unpack.h"

// Input: the method's byte (taken modulo 5), the size's two bytes (little-endian), then
// the packed bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int method = data[0] % 5;
  const size_t wanted = data[1] | size_t{data[2]} << 8;
  const std::string_view packed(reinterpret_cast<const char*>(data + 3), size - 3);
  std::string out;
  if (UnpackArjMember(method, packed, wanted, &out)) {
    FUZZ_CHECK(out.size() == wanted);
  } else {
    FUZZ_CHECK(out.empty());
  }
  return 0;
}
