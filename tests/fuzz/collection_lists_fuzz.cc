// A collection's FILES.BBS and DESCRIPT.ION on arbitrary bytes: every name is in capitals
// and holds no line end, and every description a record gets is one line of at most 78
// characters with no control code.
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "upload/collection_text.h"
#include "upload/descript_ion.h"
#include "upload/files_bbs.h"

namespace {

template <typename Map>
void CheckDescriptions(const Map& descriptions) {
  for (const auto& [name, text] : descriptions) {
    FUZZ_CHECK(!name.empty());
    FUZZ_CHECK(name.find_first_of("\nabcdefghijklmnopqrstuvwxyz") == std::string_view::npos);
    FUZZ_CHECK(text.find('\n') == std::string_view::npos);
    const Str<78> record = CollectionText(text);
    FUZZ_CHECK(record.size() <= 78);
    for (char c : record.view()) FUZZ_CHECK(static_cast<uint8_t>(c) >= 0x20 && c != 0x7F);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckDescriptions(ReadFilesBbs(text));
  CheckDescriptions(ReadDescriptIon(text));
  return 0;
}
