/*
 * Works out what a file is matched by: its size and XXH3-128 hash, plus a sorted set of size and
 * CRC prints for an archive's members. IdentifyContent hashes the file first and asks the archive
 * reader for members only once that has succeeded, then passes them to FingerprintMembers.
 * HashBytes gives for bytes in memory the same result HashContent gives for a file holding them.
 * The shorter IdentifyContent builds its own reader and hands the work to the other.
 */
#include "content/content_identity.h"

#include <xxhash.h>

#include <algorithm>
#include <memory>

#include "base/ascii.h"
#include "platform/archive/archive_reader.h"
#include "platform/archive/unar_reader.h"
#include "platform/fs/file_system.h"
#include "platform/process/clock.h"
#include "platform/process/process_runner.h"

namespace {

// Large reads: the hash runs at the speed of the reads.
constexpr size_t kReadBlock = size_t{1} << 20;

// Cuts after the last slash of either kind, so "DOCS\READ.ME" and "docs/READ.ME" both give
// "READ.ME".
std::string_view BaseName(std::string_view name) {
  const size_t slash = name.find_last_of("/\\");
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes come first: std::equal takes its length from a alone and would read past a shorter
  // b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return UpperAsciiChar(x) == UpperAsciiChar(y);
         });
}

bool Ignored(const ArchiveMember& member, const std::vector<IgnoredMember>& ignored) {
  return std::any_of(ignored.begin(), ignored.end(), [&](const IgnoredMember& i) {
    return SameNameIgnoringCase(BaseName(member.name), i.name) &&
           (i.crc32 == 0 || i.crc32 == member.crc32);
  });
}

struct StateFree {
  void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};

}  // namespace

bool HashContent(FileSystem& fs, const std::string& host_path, uint64_t& size, Hash128& hash,
                 std::string& error) {
  int handle = -1;
  if (int rc = fs.Open(host_path, FsOpen::kRead, &handle)) {
    error = host_path + ": cannot open (DOS error " + std::to_string(rc) + ")";
    return false;
  }
  // StateFree releases the state on each return below. XXH3 needs it specially aligned, which
  // XXH3_createState sees to.
  std::unique_ptr<XXH3_state_t, StateFree> state(XXH3_createState());
  if (!state || XXH3_128bits_reset(state.get()) != XXH_OK) {
    static_cast<void>(fs.Close(handle));  // the failure reported is this one
    error = "out of memory";
    return false;
  }
  std::unique_ptr<char[]> block(new char[kReadBlock]);
  uint64_t offset = 0;
  for (;;) {
    size_t done = 0;
    if (int rc = fs.ReadAt(handle, offset, block.get(), kReadBlock, &done)) {
      static_cast<void>(fs.Close(handle));  // the failure reported is this one
      error = host_path + ": cannot read (DOS error " + std::to_string(rc) + ")";
      return false;
    }
    // Zero bytes without an error is the end of the file; a short read only moves offset on by
    // what came.
    if (done == 0) break;
    XXH3_128bits_update(state.get(), block.get(), done);
    offset += done;
  }
  static_cast<void>(fs.Close(handle));  // read only: its bytes are all in the hash
  // The canonical form has a fixed byte order, so the stored hash does not depend on the
  // machine's.
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state.get()));
  std::copy(std::begin(canonical.digest), std::end(canonical.digest), hash.begin());
  // The size is the count of bytes hashed, so size and hash describe the same read.
  size = offset;
  return true;
}

void HashBytes(std::string_view bytes, uint64_t& size, Hash128& hash) {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits(bytes.data(), bytes.size()));
  std::copy(std::begin(canonical.digest), std::end(canonical.digest), hash.begin());
  size = bytes.size();
}

std::vector<MemberPrint> FingerprintMembers(const std::vector<ArchiveMember>& members,
                                            const std::vector<IgnoredMember>& ignored) {
  std::vector<MemberPrint> prints;
  for (const ArchiveMember& m : members) {
    if (m.archive || m.size < kFingerprintMinSize || Ignored(m, ignored)) continue;
    prints.push_back({m.size, m.crc32});
  }
  std::sort(prints.begin(), prints.end());
  // std::unique drops only equal neighbours, hence the sort. Two 2048-byte members with one CRC
  // leave one print; a 1023-byte member leaves none.
  prints.erase(std::unique(prints.begin(), prints.end()), prints.end());
  return prints;
}

bool IdentifyContent(FileSystem& fs, ArchiveReader& archives, const std::string& host_path,
                     const std::vector<IgnoredMember>& ignored, ContentIdentity& out,
                     std::string& error, int depth) {
  out = {};
  if (!HashContent(fs, host_path, out.size, out.hash, error)) return false;
  ArchiveQuestion question;
  question.members = true;
  question.depth = depth;
  const ArchiveAnswer answer = archives.Read(host_path, question);
  if (answer.io_error != 0) {
    error = host_path + ": cannot read (DOS error " + std::to_string(answer.io_error) + ")";
    return false;
  }
  out.is_archive = answer.archive;
  out.members = FingerprintMembers(answer.members, ignored);
  return true;
}

bool IdentifyContent(FileSystem& fs, const std::string& host_path,
                     const std::vector<IgnoredMember>& ignored, ContentIdentity& out,
                     std::string& error) {
  // Each object is handed to a later one, so this order keeps it alive until its user is
  // destroyed.
  RealClock clock;
  RealProcessRunner runner(clock);
  UnarReader other_formats(runner);
  RealArchiveReader archives(fs, clock, {}, &other_formats);
  return IdentifyContent(fs, archives, host_path, ignored, out, error);
}
