// The archive service: an upload's description member (FILE_ID.DIZ or DESC.SDI) and the
// test of every member, read where the archive lies, and of the archives among its
// members to a chosen depth. RealArchiveReader reads through the
// FileSystem service and never writes a member out; the names inside an archive are only
// compared, never used as host paths. The formats it does not read it hands to another
// reader (unar_reader.h). (tests/fakes has a fake that records what it was asked.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class Clock;
class FileSystem;
class StopRequest;

// What to read of a file: either, both, or nothing at all.
struct ArchiveQuestion {
  bool description = false;  // the description member's bytes
  bool test = false;         // every member read to its end, with its checks
  // Called once the file's first bytes show an archive, before anything more of it is
  // read or run (reading it may take seconds): a caller holding a lock that others wait
  // for lets it go here. Not called for a file those bytes show to be none; it may be
  // called more than once.
  std::function<void()> on_archive = {};
  // Once it reports a request, the reading ends (ArchiveLimit::kStopRequested).
  const StopRequest* stop = nullptr;
  bool newest = false;  // every member's header read for the newest member's date
  // Levels of archives among the members read as archives too: 0 the upload alone, 1
  // its members' archives, 2 theirs... An inner archive's description stands in when
  // the upload has none; a damaged one fails the test. The limits count the whole tree.
  int depth = 0;
  bool members = false;  // ArchiveAnswer::members wanted (every member read to its end)
  // A file of at most kSmallWholeMax bytes read whole by the first look, and given back
  // when it is no archive (ArchiveAnswer::whole), so its caller need not read it again.
  bool small_whole = false;
};

// The most the first look reads of a file with ArchiveQuestion::small_whole.
inline constexpr size_t kSmallWholeMax = 16384;

// A member read whole, at any depth of the tree (ArchiveQuestion::members).
struct ArchiveMember {
  uint64_t size = 0;
  uint32_t crc32 = 0;    // of its unpacked bytes
  int depth = 1;         // 1: a member of the upload, 2: of an archive among those...
  bool archive = false;  // read as an archive (its own members follow it at depth + 1)
  std::string name;      // as its archive has it; only compared, never a host path
};

enum class ArchiveTest : uint8_t {
  kNotTested,   // not asked, no archive, or a format nothing here reads
  kPassed,      // every member read through and found sound
  kFailed,      // damaged or truncated, or a member that cannot be read
  kUntestable,  // sound as far as it goes, but a member is encrypted or packed by a
                // method nothing here unpacks
  kGaveUp,      // past a limit (ArchiveAnswer::limit): a bomb, or one too big to test
};

// The limit past which a reader gave up, for the sysop's log.
enum class ArchiveLimit : uint8_t {
  kNone,
  kMembers,        // ArchiveLimits::members
  kBytes,          // ArchiveLimits::unpacked_bytes
  kTime,           // ArchiveLimits::milliseconds, or an outside program's time or CPU
  kRatio,          // unpacked past ArchiveLimits::ratio_from_bytes at more than ratio to 1
  kListing,        // the outside lister's output cap
  kStopRequested,  // the run was asked to end
};

// Bytes of the description member read at most.
inline constexpr size_t kDescriptionMemberMax = 64 * 1024;

struct ArchiveAnswer {
  bool archive = false;     // recognised as an archive by its content
  bool described = false;   // a description member was read whole (or its first bytes)
  std::string description;  // its bytes, at most kDescriptionMemberMax
  ArchiveTest test = ArchiveTest::kNotTested;
  ArchiveLimit limit = ArchiveLimit::kNone;  // with kGaveUp
  // A DOS error code when the host failed to read the file (its open, size or a read):
  // the answer says nothing else then, as nothing of the file could be judged.
  int io_error = 0;
  // Not empty: the reader's library could not be loaded, and says why (the archive is
  // then answered untested and undescribed).
  std::string unreadable;
  // The newest member's modification time, seconds since 1970 (UTC); 0: not asked, or
  // unknown (no member dated, or a format read by the other reader).
  int64_t newest_member_time = 0;
  // With kFailed: the inner archive that was found damaged, its path inside the upload
  // with "/" between the levels ("GAMES/INNER.ZIP/DEEP.ZIP"); empty: the upload itself.
  // As the archive has it: a name to show once made safe, never a host path.
  std::string damaged_member;
  // Every regular member read to its end, in the order of reading (a member's own
  // members after it); with members asked and the test kPassed or kUntestable, all of
  // them but those that could not be unpacked.
  std::vector<ArchiveMember> members;
  // With ArchiveQuestion::small_whole: the bytes of a file that is no archive, when the
  // first look read all of them (read_whole).
  bool read_whole = false;
  std::string whole;
};

class ArchiveReader {
 public:
  virtual ~ArchiveReader() = default;
  // The description member is the best ranked by DescriptionRank (the root's FILE_ID.DIZ
  // first, then DESC.SDI, then either deeper down), the first of equal rank. A reader
  // that gives up describes nothing either.
  virtual ArchiveAnswer Read(const std::string& host_path, const ArchiveQuestion& question) = 0;
};

// Where the real reader gives up on an archive.
struct ArchiveLimits {
  int64_t members = 100'000;
  uint64_t unpacked_bytes = uint64_t{8} << 30;
  int64_t milliseconds = 30'000;  // on the clock's monotonic time
  // A bomb: once more than ratio_from_bytes are unpacked, more than ratio bytes
  // unpacked for each byte of the archive read.
  uint64_t ratio_from_bytes = uint64_t{1} << 30;
  uint64_t ratio = 1'000;
  // An inner archive this big at most is held in memory while it is read, so a format
  // that seeks (ZIP's central directory, 7z) reads as it would from a file, while the
  // inner archives held at once stay within memory_bytes; any other is read as it is
  // unpacked from its container, as a stream.
  uint64_t inner_in_memory = uint64_t{32} << 20;
  uint64_t memory_bytes = uint64_t{64} << 20;
};

class RealArchiveReader : public ArchiveReader {
 public:
  // other: asked instead for an ARJ, and for an archive with a member packed by a method
  // libarchive lacks; its answer stands when it takes the file for an archive.
  RealArchiveReader(FileSystem& fs, Clock& clock, ArchiveLimits limits = {},
                    ArchiveReader* other = nullptr)
      : fs_(fs), clock_(clock), limits_(limits), other_(other) {}
  ArchiveAnswer Read(const std::string& host_path, const ArchiveQuestion& question) override;
  // Where an inner archive that only the other reader reads is written out for it, in a
  // private directory of its own, removed at once (private_file.h).
  void SetTempBase(std::string base) { temp_base_ = std::move(base); }

 private:
  FileSystem& fs_;
  Clock& clock_;
  ArchiveLimits limits_;
  ArchiveReader* other_;
  std::string temp_base_ = "/tmp";
};

// Every member of the archive at host_path, and of the archives among them to depth
// (ArchiveQuestion::depth), as read for ArchiveQuestion::members; test says whether they
// are all there (kPassed, or kUntestable for members that could not be unpacked).
struct MemberTree {
  bool archive = false;
  ArchiveTest test = ArchiveTest::kNotTested;
  std::vector<ArchiveMember> members;
};
MemberTree ArchiveMemberTree(ArchiveReader& reader, const std::string& host_path, int depth,
                             const StopRequest* stop = nullptr);
