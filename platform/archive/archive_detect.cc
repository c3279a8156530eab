#include "platform/archive/archive_detect.h"

#include <array>
#include <cstdint>

namespace {

bool StartsWith(std::string_view head, std::string_view mark) { return head.starts_with(mark); }

// Archive formats, compressions around a tar, and self-extracting programs.
constexpr std::array<std::string_view, 17> kMarks = {
    std::string_view("PK\x03\x04", 4),
    std::string_view("PK\x05\x06", 4),  // an empty zip
    std::string_view("PK\x07\x08", 4),  // a spanned zip's first part
    std::string_view("PK00", 4),
    std::string_view("7z\xBC\xAF\x27\x1C", 6),
    std::string_view("Rar!\x1A\x07", 6),
    std::string_view("MSCF", 4),
    std::string_view("MZ", 2),
    std::string_view("\x1F\x8B", 2),  // gzip
    std::string_view("\x1F\x9D", 2),  // compress
    std::string_view("BZh", 3),
    std::string_view("\xFD"
                     "7zXZ\x00",
                     6),
    std::string_view("\x28\xB5\x2F\xFD", 4),  // zstd
    std::string_view("\x04\x22\x4D\x18", 4),  // lz4
    std::string_view("\x02\x21\x4C\x18", 4),  // lz4, legacy frame
    std::string_view("LZIP", 4),
    std::string_view("\x5D\x00\x00", 3),  // lzma
};

// An LHA header: the method "-lh5-" (or "-lz?-") after the header's size and checksum.
bool LhaHeader(std::string_view head) {
  return head.size() >= 7 && head[2] == '-' && head[3] == 'l' &&
         (head[4] == 'h' || head[4] == 'z') && head[6] == '-';
}

// A tar header: "ustar" at 257, or (an old tar) its checksum at 148 matches the sum of
// its bytes with the checksum field counted as spaces.
bool TarHeader(std::string_view head) {
  if (head.size() < kArchiveHeadSize) return false;
  if (head.substr(257, 5) == "ustar") return true;
  uint32_t stored = 0;
  size_t at = 148;
  while (at < 156 && head[at] == ' ') ++at;
  size_t digits = 0;
  for (; at < 156 && head[at] >= '0' && head[at] <= '7'; ++at, ++digits)
    stored = stored * 8 + static_cast<uint32_t>(head[at] - '0');
  if (digits == 0 || (at < 156 && head[at] != ' ' && head[at] != '\0')) return false;
  uint32_t unsigned_sum = 0;
  int32_t signed_sum = 0;
  for (size_t i = 0; i < kArchiveHeadSize; ++i) {
    const char c = i >= 148 && i < 156 ? ' ' : head[i];
    unsigned_sum += static_cast<uint8_t>(c);
    signed_sum += static_cast<signed char>(c);
  }
  // A block of zeros sums to the spaces alone, and holds no member.
  return unsigned_sum != 8 * ' ' &&
         (stored == unsigned_sum || static_cast<int32_t>(stored) == signed_sum);
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

bool Separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool LooksLikeArchive(std::string_view head) {
  for (std::string_view mark : kMarks)
    if (StartsWith(head, mark)) return true;
  return LhaHeader(head) || TarHeader(head);
}

bool LooksLikeOtherArchive(std::string_view head) {
  // The mark 60h EAh, then the basic header's size (at most 2600 bytes).
  if (head.size() < 4 || head[0] != '\x60' || head[1] != '\xEA') return false;
  const unsigned size =
      static_cast<uint8_t>(head[2]) | static_cast<unsigned>(static_cast<uint8_t>(head[3])) << 8;
  return size > 0 && size <= 2600;
}

int DescriptionRank(std::string_view member_path) {
  std::string_view path = member_path;
  for (;;) {
    if (!path.empty() && Separator(path.front())) {
      path.remove_prefix(1);
    } else if (path.size() >= 2 && path[0] == '.' && Separator(path[1])) {
      path.remove_prefix(2);
    } else {
      break;
    }
  }
  size_t last = path.size();
  while (last > 0 && !Separator(path[last - 1])) --last;
  const std::string_view name = path.substr(last);
  const int depth = last == 0 ? 0 : 2;
  if (SameName(name, "FILE_ID.DIZ")) return depth;
  if (SameName(name, "DESC.SDI")) return depth + 1;
  return kNoDescription;
}
