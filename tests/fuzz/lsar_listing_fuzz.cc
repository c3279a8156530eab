// The outside lister's JSON listing on arbitrary bytes: never a crash, never more members
// than allowed, and nothing kept from a listing that does not read.
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "platform/archive/lsar_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  const LsarListing listing = ParseLsarListing(json, 100);
  FUZZ_CHECK(listing.members.size() <= 100);
  if (!listing.read) FUZZ_CHECK(listing.members.empty());
  return 0;
}
