/*
 * Builds archives in memory with libarchive for the tests, damages one on request, and makes
 * repeatable text to pack. Both archive functions go through Make, which sets up the writer,
 * appends the output to a string through a callback, and writes the ordinary members before the
 * optional run of zeros. A libarchive failure becomes an exception carrying the library's message.
 */
#include "tests/support/archive_maker.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

void Check(archive* a, int rc, const char* what) {
  // libarchive's codes grow more negative as they get worse, so OK, retry and warning pass and
  // only failed and fatal throw. The error text can be null, hence the fallback.
  if (rc < ARCHIVE_WARN) {
    const char* message = archive_error_string(a);
    throw std::runtime_error(std::string(what) + ": " + (message ? message : "failed"));
  }
}

uint32_t Little(const std::string& bytes, size_t at, int width) {
  uint32_t value = 0;
  // Starts at the highest byte, so 0x34 0x12 with width 2 gives 0x1234. The cast keeps bytes from
  // 0x80 up from being sign-extended over the rest.
  for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

}  // namespace

namespace {

std::string Make(const std::vector<TestMember>& members, std::string_view format,
                 std::string_view filter, std::string_view options, std::string_view passphrase,
                 const std::string& zeros_path, uint64_t zeros) {
  std::string out;
  archive* a = archive_write_new();
  // Format, filter, options and passphrase all have to be set before the writer is opened, and
  // options come after the format and filter they apply to.
  Check(a, archive_write_set_format_by_name(a, std::string(format).c_str()), "format");
  if (!filter.empty())
    Check(a, archive_write_add_filter_by_name(a, std::string(filter).c_str()), "filter");
  if (!options.empty())
    Check(a, archive_write_set_options(a, std::string(options).c_str()), "options");
  if (!passphrase.empty())
    Check(a, archive_write_set_passphrase(a, std::string(passphrase).c_str()), "passphrase");
  // Unpadded, so a truncated archive is cut where the test says.
  archive_write_set_bytes_in_last_block(a, 1);
  // It captures nothing, so it converts to the C callback type; the output string arrives through
  // the data pointer instead. Returning the full size says that all of it was taken.
  auto write = [](archive*, void* data, const void* buffer, size_t size) -> la_ssize_t {
    static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), size);
    return static_cast<la_ssize_t>(size);
  };
  Check(a, archive_write_open2(a, &out, nullptr, write, nullptr, nullptr), "open");
  for (const TestMember& member : members) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, member.path.c_str());
    const bool directory = !member.path.empty() && member.path.back() == '/';
    archive_entry_set_filetype(entry, directory ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry, directory ? 0755 : 0644);
    // A fixed time rather than the clock's, so these members have a known age whenever the test
    // runs.
    archive_entry_set_mtime(entry, 702'000'000, 0);
    // Set before the header is written, since formats such as ustar store the size ahead of the
    // data.
    archive_entry_set_size(entry, static_cast<la_int64_t>(member.data.size()));
    Check(a, archive_write_header(a, entry), "header");
    if (!member.data.empty()) {
      const la_ssize_t written = archive_write_data(a, member.data.data(), member.data.size());
      // A short count is treated like an error return, because the member would not match its
      // declared size.
      if (written != static_cast<la_ssize_t>(member.data.size())) Check(a, ARCHIVE_FATAL, "data");
    }
    archive_entry_free(entry);
  }
  if (!zeros_path.empty()) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, zeros_path.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(zeros));
    Check(a, archive_write_header(a, entry), "header");
    // One block of 1 MiB is reused, so the zeros never need to be in memory together: 2.5 MiB goes
    // out as two full blocks and a half.
    const std::string block(1 << 20, '\0');
    for (uint64_t left = zeros; left > 0;) {
      const size_t size = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
      if (archive_write_data(a, block.data(), size) != static_cast<la_ssize_t>(size))
        Check(a, ARCHIVE_FATAL, "data");
      left -= size;
    }
    archive_entry_free(entry);
  }
  // Closing writes whatever the format keeps for the end, such as the zip central directory, so
  // the string is complete only after this.
  Check(a, archive_write_close(a), "close");
  archive_write_free(a);
  return out;
}

}  // namespace

std::string MakeArchive(const std::vector<TestMember>& members, std::string_view format,
                        std::string_view filter, std::string_view options,
                        std::string_view passphrase) {
  return Make(members, format, filter, options, passphrase, {}, 0);
}

std::string MakeArchiveWithZeros(const std::vector<TestMember>& members,
                                 const std::string& zeros_path, uint64_t zeros,
                                 std::string_view format, std::string_view filter) {
  return Make(members, format, filter, {}, {}, zeros_path, zeros);
}

std::string FlipMemberByte(std::string zip, std::string_view member_path) {
  // The central directory names each member's packed size and where its local header is.
  for (size_t at = zip.find("PK\x01\x02"); at != std::string::npos;
       at = zip.find("PK\x01\x02", at + 4)) {
    // In a central directory entry the packed size is at 20, the name length at 28, the local
    // header's offset at 42 and the name itself at 46.
    const uint32_t packed = Little(zip, at + 20, 4);
    const uint32_t name_size = Little(zip, at + 28, 2);
    const uint32_t local = Little(zip, at + 42, 4);
    // A member without packed data has no byte to flip, so it is passed over and the search ends
    // in the exception.
    if (zip.compare(at + 46, name_size, member_path) != 0 || packed == 0) continue;
    // The local header is 30 bytes plus its own name and extra field. Those lengths are read from
    // the local header because its extra field may differ from the central one.
    const size_t data = local + 30 + Little(zip, local + 26, 2) + Little(zip, local + 28, 2);
    // XOR with a nonzero value is certain to change the byte, and the sizes and headers around it
    // stay intact.
    zip[data + packed / 2] = static_cast<char>(zip[data + packed / 2] ^ 0x5A);
    return zip;
  }
  throw std::runtime_error("no such member with data: " + std::string(member_path));
}

std::string WordyText(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"door",  "board", "caller", "upload", "file",  "area",
                                       "modem", "node",  "sysop",  "night",  "games", "chat"};
  std::string text;
  // Room for the overshoot of the last round: a word, a space, up to five digits and a newline
  // come to 13 characters at most.
  text.reserve(size + 32);
  uint32_t state = seed * 2654435761u + 1;
  while (text.size() < size) {
    // Unsigned arithmetic wraps at 32 bits, so a seed gives the same text on each platform.
    state = state * 1664525u + 1013904223u;
    text += kWords[(state >> 24) % 12];
    text += ' ';
    if ((state >> 8) % 5 == 0) text += std::to_string(state % 100000) + '\n';
  }
  // Cuts to the exact size, possibly in the middle of a word.
  text.resize(size);
  return text;
}
