#include "content/content_match.h"

#include <algorithm>

namespace {

bool IsSelf(const ContentEntry& entry, const ContentSelf& self) {
  return entry.area == self.area && entry.dos_name == self.dos_name;
}

// The first of the entries that is another file on the board.
const ContentEntry* FirstCounting(const std::vector<ContentEntry>& entries, const ContentSelf& self,
                                  const EntryCounts& counts) {
  for (const ContentEntry& entry : entries) {
    if (IsSelf(entry, self)) continue;
    if (counts && !counts(entry)) continue;
    return &entry;
  }
  return nullptr;
}

// Known members tried, largest first, for a file to name in a partial match.
constexpr size_t kPartialTries = 4;

}  // namespace

ContentMatch MatchContent(ContentIndex& index, const ContentIdentity& upload,
                          const ContentSelf& self, const EntryCounts& counts) {
  ContentMatch match;
  const std::vector<ContentEntry> same = index.FindByHash(upload.size, upload.hash);
  if (const ContentEntry* entry = FirstCounting(same, self, counts)) {
    match.kind = MatchKind::kSameBytes;
    match.of = *entry;
    return match;
  }
  if (upload.members.empty()) return match;
  const std::vector<ContentEntry> holding = index.FindHolding(upload.members, kMatchCandidates);
  if (const ContentEntry* entry = FirstCounting(holding, self, counts)) {
    match.kind = MatchKind::kSameMembers;
    match.of = *entry;
    return match;
  }
  std::vector<MemberPrint> known = index.KnownMembers(upload.members);
  if (known.empty()) return match;
  std::sort(known.begin(), known.end());
  for (const MemberPrint& member : upload.members) {
    match.member_bytes += member.size;
    if (!std::binary_search(known.begin(), known.end(), member)) match.new_bytes += member.size;
  }
  // The known members may lie in several files, or in none that counts: the file named is
  // one that holds the largest of them.
  std::sort(known.begin(), known.end(),
            [](const MemberPrint& a, const MemberPrint& b) { return a.size > b.size; });
  for (size_t tried = 0; tried < known.size() && tried < kPartialTries; ++tried) {
    const std::vector<ContentEntry> holders = index.FindHolding({known[tried]}, kMatchCandidates);
    if (const ContentEntry* entry = FirstCounting(holders, self, counts)) {
      match.kind = MatchKind::kPartial;
      match.of = *entry;
      return match;
    }
  }
  // Known only to files that do not count: nothing of it is on the board.
  return ContentMatch{};
}

int NewPercent(const ContentMatch& match) {
  switch (match.kind) {
    case MatchKind::kNone:
      return 100;
    case MatchKind::kSameBytes:
    case MatchKind::kSameMembers:
      return 0;
    case MatchKind::kPartial:
      break;
  }
  if (match.member_bytes == 0) return 0;
  // Exact for any size a file can have: 128-bit product.
  return static_cast<int>(static_cast<unsigned __int128>(match.new_bytes) * 100 /
                          match.member_bytes);
}

int64_t NewKilobytes(int64_t kilobytes, const ContentMatch& match) {
  switch (match.kind) {
    case MatchKind::kNone:
      return kilobytes;
    case MatchKind::kSameBytes:
    case MatchKind::kSameMembers:
      return 0;
    case MatchKind::kPartial:
      break;
  }
  if (match.member_bytes == 0 || kilobytes <= 0) return 0;
  const auto product = static_cast<unsigned __int128>(kilobytes) * match.new_bytes;
  const auto whole = static_cast<unsigned __int128>(match.member_bytes);
  return static_cast<int64_t>((product * 2 + whole) / (whole * 2));
}
