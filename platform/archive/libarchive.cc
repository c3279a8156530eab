/*
 * Opens libarchive at run time and looks up by name each function that LibArchive has a slot for.
 * The first LoadLibArchive call runs Load and keeps its result, the table or the reason for
 * failure, for the rest of the run. The table is handed out only when every symbol was found, so
 * callers need not test a slot for null.
 */
#include "platform/archive/libarchive.h"

#include <dlfcn.h>

#include <iterator>
#include <type_traits>

namespace {

// The soname the headers were built against.
constexpr const char* kLibrary = "libarchive.so.13";

// Name i goes to slot i of LibArchive::formats, and likewise for the filters below.
constexpr const char* kFormats[] = {
    "archive_read_support_format_zip", "archive_read_support_format_7zip",
    "archive_read_support_format_rar", "archive_read_support_format_rar5",
    "archive_read_support_format_lha", "archive_read_support_format_cab",
    "archive_read_support_format_tar"};
constexpr const char* kFilters[] = {
    "archive_read_support_filter_gzip",     "archive_read_support_filter_bzip2",
    "archive_read_support_filter_compress", "archive_read_support_filter_xz",
    "archive_read_support_filter_lzma",     "archive_read_support_filter_lzip",
    "archive_read_support_filter_zstd",     "archive_read_support_filter_lz4"};
// The loops in Load run over the names and write to the slots: a name without a slot would write
// past the array, and a slot without a name would stay null.
static_assert(std::size(kFormats) == std::size(LibArchive{}.formats));
static_assert(std::size(kFilters) == std::size(LibArchive{}.filters));

struct Loaded {
  LibArchive api{};
  bool ok = false;
  std::string why;
};

Loaded Load() {
  Loaded loaded;
  // Never unloaded: the program ends with it.
  void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror may return null, so the library's name then stands in as the reason.
    const char* error = dlerror();
    loaded.why = error != nullptr ? error : kLibrary;
    return loaded;
  }
  bool all = true;
  // The search goes on after a missing symbol, but only the first one is kept as the reason.
  auto find = [&](auto& slot, const char* name) {
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr && all) {
      all = false;
      loaded.why = std::string(kLibrary) + " lacks " + name;
    }
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(symbol);
  };
  LibArchive& a = loaded.api;
  find(a.read_new, "archive_read_new");
  find(a.read_free, "archive_read_free");
  find(a.read_open1, "archive_read_open1");
  find(a.read_next_header, "archive_read_next_header");
  find(a.read_data_block, "archive_read_data_block");
  find(a.read_has_encrypted_entries, "archive_read_has_encrypted_entries");
  find(a.read_set_read_callback, "archive_read_set_read_callback");
  find(a.read_set_seek_callback, "archive_read_set_seek_callback");
  find(a.read_set_skip_callback, "archive_read_set_skip_callback");
  find(a.read_set_callback_data, "archive_read_set_callback_data");
  find(a.error_string, "archive_error_string");
  find(a.set_error, "archive_set_error");
  find(a.entry_pathname, "archive_entry_pathname");
  find(a.entry_filetype, "archive_entry_filetype");
  find(a.entry_is_encrypted, "archive_entry_is_encrypted");
  find(a.entry_is_data_encrypted, "archive_entry_is_data_encrypted");
  find(a.entry_mtime, "archive_entry_mtime");
  find(a.entry_mtime_is_set, "archive_entry_mtime_is_set");
  find(a.entry_size, "archive_entry_size");
  find(a.entry_size_is_set, "archive_entry_size_is_set");
  for (size_t i = 0; i < std::size(kFormats); ++i) find(a.formats[i], kFormats[i]);
  for (size_t i = 0; i < std::size(kFilters); ++i) find(a.filters[i], kFilters[i]);
  loaded.ok = all;
  return loaded;
}

}  // namespace

const LibArchive* LoadLibArchive(std::string* why) {
  // A static local is initialised once even when several threads make the first call, and it lasts
  // until the program exits, so the pointer given out stays good. On success *why is left as it
  // was.
  static const Loaded loaded = Load();
  if (!loaded.ok && why != nullptr) *why = loaded.why;
  return loaded.ok ? &loaded.api : nullptr;
}
