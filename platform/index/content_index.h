// A board's content index: for every filed file its size, its XXH3-128 hash and the
// fingerprint of an archive's members, so an upload is matched against every area by a
// lookup. SqliteContentIndex (sqlite_content_index.h) keeps it in one file; tests use
// FakeContentIndex.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using Hash128 = std::array<uint8_t, 16>;  // XXH3-128, canonical (big-endian) bytes

struct MemberPrint {  // one member of an archive, at any depth
  uint64_t size = 0;
  uint32_t crc32 = 0;
  auto operator<=>(const MemberPrint&) const = default;
};

struct ContentEntry {
  std::string area;      // the area's directory as configured (host path, no trailing '/')
  std::string dos_name;  // the 8.3 name in that area, as its FILES.DAT record has it
  uint64_t size = 0;
  Hash128 hash{};
  std::vector<MemberPrint> members;  // sorted, unique; empty for a file that is no archive
  std::string uploader;              // the record's uploader
  std::string upload_date;           // the record's date, MM/DD/YY
};

enum class IndexStatus { kOk, kBusy, kDamaged, kIoError };

// A board's content index. Reads and writes happen between Begin and Commit, under the
// index's own lock, so every node on every machine sharing the areas sees whole transactions.
class ContentIndex {
 public:
  virtual ~ContentIndex() = default;
  [[nodiscard]] virtual IndexStatus Begin() = 0;
  [[nodiscard]] virtual IndexStatus Commit() = 0;
  virtual void Rollback() = 0;
  [[nodiscard]] virtual IndexStatus Add(
      const ContentEntry& entry) = 0;  // replaces (area, dos_name)
  [[nodiscard]] virtual IndexStatus Remove(std::string_view area, std::string_view dos_name) = 0;
  virtual std::vector<ContentEntry> FindByHash(uint64_t size, const Hash128& hash) = 0;
  // Entries whose member set holds every one of `members` (a superset), at most `limit`.
  virtual std::vector<ContentEntry> FindHolding(const std::vector<MemberPrint>& members,
                                                size_t limit) = 0;
  // Those of `members` that some entry has (to tell the new share of a partial match).
  virtual std::vector<MemberPrint> KnownMembers(const std::vector<MemberPrint>& members) = 0;
};
