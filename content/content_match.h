// Whether an upload's content is on the board already, from its identity and the board's
// content index: the same bytes as a file there, the same members as one file there or
// a subset of them (a repack, a conversion to another format, a copy inside another
// archive), or some members there and some new (partial, with the share of bytes that
// is new). Only lookups: nothing here writes the index.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "content/content_identity.h"
#include "platform/index/content_index.h"

enum class MatchKind : uint8_t { kNone, kSameBytes, kSameMembers, kPartial };

struct ContentMatch {
  MatchKind kind = MatchKind::kNone;
  ContentEntry of;            // the file on the board matched; for a partial, one of them
  uint64_t member_bytes = 0;  // partial: the bytes of the upload's fingerprinted members
  uint64_t new_bytes = 0;     // partial: of those, the bytes of members no file has
};

// The upload's own place: the area it is filed into and its name there. An entry of that
// area and name is the upload itself (a run ended after its entry was added, run again)
// and never a match.
struct ContentSelf {
  std::string_view area;
  std::string_view dos_name;
};

// Whether an entry counts as a file on the board: false for one whose file has gone from
// its area, or whose name the sysop allows twice. Empty: every entry counts.
using EntryCounts = std::function<bool(const ContentEntry&)>;

// Entries the lookups read at most for one question, before the ones that do not count
// are passed over.
inline constexpr size_t kMatchCandidates = 32;

// The first match found, in the order same bytes, same members, partial. The index's
// entry of the upload's own place is best removed first, in the same transaction: its
// members would count as known to the board for a partial match.
ContentMatch MatchContent(ContentIndex& index, const ContentIdentity& upload,
                          const ContentSelf& self, const EntryCounts& counts = {});

// The share of the upload that is new to the board in whole percent: rounded down for a
// partial match (99.9% new is not all of it), 0 for a whole match, 100 for none.
int NewPercent(const ContentMatch& match);
// Of an upload of these kilobytes, those new to the board: for a partial match the new
// share, rounded to the nearest (half up); 0 for a whole match, all for none.
int64_t NewKilobytes(int64_t kilobytes, const ContentMatch& match);
