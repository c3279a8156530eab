// The real archive reader, over libarchive: streaming, every member's data read in memory
// and let go, the checks libarchive makes as it reads (CRCs, the decoders' own) taken as
// the test. An inner archive is read by a reader of its own, from memory or from its
// container's unpacked data, never from a file.
#include "platform/archive/archive_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/archive/archive_detect.h"
#include "platform/archive/crc32.h"
#include "platform/archive/libarchive.h"
#include "platform/archive/private_file.h"
#include "platform/dos/dos_error.h"
#include "platform/fs/file_system.h"
#include "platform/process/clock.h"
#include "platform/process/stop_request.h"

namespace {

// A test reads large blocks; a look for the description moves from header to header,
// and reads little at each.
constexpr size_t kTestBlock = 256 * 1024;
constexpr size_t kLookBlock = 16 * 1024;

// What the reading of one upload shares over its whole tree of archives: the limits count
// every level's members and bytes together.
struct Tree {
  Tree(const LibArchive& lib, FileSystem& fs, Clock& clock, const ArchiveQuestion& question,
       const ArchiveLimits& limits, ArchiveReader* other, const std::string& temp_base)
      : lib(lib),
        fs(fs),
        clock(clock),
        question(question),
        limits(limits),
        other(other),
        temp_base(temp_base) {}
  const LibArchive& lib;
  FileSystem& fs;
  Clock& clock;
  const ArchiveQuestion& question;
  const ArchiveLimits& limits;
  ArchiveReader* other;  // for an inner archive only it reads
  const std::string& temp_base;
  uint64_t upload_size = 0;
  int64_t deadline_ms = 0;
  uint64_t unpacked = 0;
  int64_t members = 0;
  uint64_t memory_held = 0;                  // by inner archives read in memory
  ArchiveLimit limit = ArchiveLimit::kNone;  // the reading gave up here
  int io_error = 0;                          // the host could not read the file
  std::vector<ArchiveMember> walk;           // with question.members
  // The description of the shallowest inner archive that has one, the first at its depth.
  std::string inner_description;
  int inner_description_depth = 0;  // 0: none found

  bool Stopped() const { return limit != ArchiveLimit::kNone || io_error != 0; }
  // Notes the time limit or a stop request once either is due.
  bool TimeUpOrStopped() {
    if (limit == ArchiveLimit::kNone) {
      if (question.stop != nullptr && question.stop->Requested()) {
        limit = ArchiveLimit::kStopRequested;
      } else if (clock.MonotonicMs() > deadline_ms) {
        limit = ArchiveLimit::kTime;
      }
    }
    return limit != ArchiveLimit::kNone;
  }
  // Past the unpacked bytes' limit, or unpacked at a bomb's ratio to the upload's size.
  bool PastUnpackedLimits() {
    if (unpacked > limits.unpacked_bytes) {
      limit = ArchiveLimit::kBytes;
    } else if (unpacked > limits.ratio_from_bytes &&
               unpacked / limits.ratio > std::max<uint64_t>(upload_size, 1)) {
      limit = ArchiveLimit::kRatio;
    }
    return limit != ArchiveLimit::kNone || TimeUpOrStopped();
  }
};

struct MemberData;

// Where one archive's bytes come from: the upload's file, an inner archive held in
// memory, or an inner archive's data as its container unpacks it (read once, no seeking).
struct Input {
  enum class Kind : uint8_t { kFile, kMemory, kStream };
  Input(Tree& tree, Kind kind) : tree(tree), kind(kind) {}
  Tree& tree;
  Kind kind;
  int handle = -1;  // kFile
  std::vector<char> block;
  std::string memory;               // kMemory
  MemberData* container = nullptr;  // kStream
  std::string head;                 // kStream: the first bytes, taken to recognise it
  bool head_given = false;
  uint64_t size = 0;  // kFile, kMemory
  uint64_t position = 0;
};

enum class MemberRead { kReading, kRead, kCut, kFailed, kUnsupported, kFatal, kStopped };

// One archive of the tree as libarchive reads it.
struct Level {
  Tree& tree;
  archive* a;
  int depth;                   // of its members: 1 the upload's
  std::string path;            // its own inside the upload, "/" between levels; empty: the upload
  bool other_unpacks = false;  // a member lacked is one the other reader unpacks
};

// libarchive names a method or feature it lacks "unsupported" or "not supported".
bool Unsupported(const LibArchive& lib, archive* a) {
  const char* message = lib.error_string(a);
  if (message == nullptr) return false;
  const std::string_view text(message);
  return text.find("nsupported") != std::string_view::npos ||
         text.find("not supported") != std::string_view::npos;
}

// A ZIP method that the other reader unpacks: PKZIP 1.x's shrink (1), reduce (2 to 5) and
// implode (6), and Deflate64 (9). libarchive names the method it lacks as in
// "Unsupported ZIP compression method (97: wav-pack)"; whatever else it lacks (no ZIP
// method) is left to the other reader too.
bool OtherReaderUnpacks(const LibArchive& lib, archive* a) {
  const char* message = lib.error_string(a);
  if (message == nullptr) return true;
  constexpr std::string_view kZipMethod = "ZIP compression method (";
  const std::string_view text(message);
  const size_t at = text.find(kZipMethod);
  if (at == std::string_view::npos) return true;
  int method = 0;
  size_t digit = at + kZipMethod.size();
  for (; digit < text.size() && text[digit] >= '0' && text[digit] <= '9' && method < 1000; ++digit)
    method = method * 10 + (text[digit] - '0');
  return (method >= 1 && method <= 6) || method == 9;
}

// The data of the member a level's reader stands at, a block at a time: counted against
// the limits, its CRC taken when asked, its first bytes kept when wanted.
struct MemberData {
  explicit MemberData(Level& level) : level(level) {}
  Level& level;
  std::string* kept = nullptr;  // receives its first bytes at their offsets
  bool to_end = true;           // false: ends (kCut) once kept holds kDescriptionMemberMax
  uint64_t size = 0;
  uint32_t crc = 0;
  MemberRead end = MemberRead::kReading;

  // The next block; false at the member's end, which end says.
  bool Next(const void** data, size_t* size_out) {
    Tree& tree = level.tree;
    while (end == MemberRead::kReading) {
      const void* block = nullptr;
      size_t got = 0;
      la_int64_t offset = 0;
      const int rc = tree.lib.read_data_block(level.a, &block, &got, &offset);
      if (rc == ARCHIVE_EOF) {
        end = MemberRead::kRead;
      } else if (tree.Stopped()) {
        end = MemberRead::kStopped;
      } else if (rc == ARCHIVE_FATAL) {
        end = MemberRead::kFatal;
      } else if (rc == ARCHIVE_FAILED && Unsupported(tree.lib, level.a)) {
        level.other_unpacks = level.other_unpacks || OtherReaderUnpacks(tree.lib, level.a);
        end = MemberRead::kUnsupported;
      } else if (rc != ARCHIVE_OK) {
        end = MemberRead::kFailed;  // a bad CRC comes as a warning
      } else {
        tree.unpacked += got;
        if (tree.PastUnpackedLimits()) {
          end = MemberRead::kStopped;
          break;
        }
        if (tree.question.members) crc = Crc32(crc, block, got);
        size += got;
        Keep(block, got, offset);
        if (got == 0) continue;
        *data = block;
        *size_out = got;
        return true;
      }
    }
    return false;
  }

 private:
  void Keep(const void* block, size_t got, la_int64_t offset) {
    if (kept == nullptr || offset < 0 || static_cast<uint64_t>(offset) >= kDescriptionMemberMax)
      return;
    const size_t at = static_cast<size_t>(offset);
    if (kept->size() < at) kept->resize(at, '\0');
    const size_t take = std::min(got, kDescriptionMemberMax - at);
    kept->replace(at, std::min(kept->size() - at, take), static_cast<const char*>(block), take);
    if (!to_end && kept->size() >= kDescriptionMemberMax) end = MemberRead::kCut;
  }
};

// Reads what is left of the member.
MemberRead ReadToEnd(MemberData& data) {
  const void* block = nullptr;
  size_t size = 0;
  while (data.Next(&block, &size)) {
  }
  return data.end;
}

la_ssize_t ReadBlock(archive* a, void* data, const void** block) {
  Input& in = *static_cast<Input*>(data);
  Tree& tree = in.tree;
  if (tree.TimeUpOrStopped()) {
    tree.lib.set_error(a, ETIMEDOUT, "limit reached");
    return -1;
  }
  switch (in.kind) {
    case Input::Kind::kFile: {
      size_t done = 0;
      if (const int error =
              tree.fs.ReadAt(in.handle, in.position, in.block.data(), in.block.size(), &done)) {
        tree.io_error = DosReadError(error);
        tree.lib.set_error(a, EIO, "read failed");
        return -1;
      }
      in.position += done;
      *block = in.block.data();
      return static_cast<la_ssize_t>(done);
    }
    case Input::Kind::kMemory: {
      const uint64_t at = std::min(in.position, in.size);
      const size_t done = static_cast<size_t>(std::min<uint64_t>(in.size - at, kTestBlock));
      in.position = at + done;
      *block = in.memory.data() + at;
      return static_cast<la_ssize_t>(done);
    }
    case Input::Kind::kStream: {
      if (!in.head_given) {
        in.head_given = true;
        if (!in.head.empty()) {
          *block = in.head.data();
          return static_cast<la_ssize_t>(in.head.size());
        }
      }
      size_t done = 0;
      if (in.container->Next(block, &done)) return static_cast<la_ssize_t>(done);
      if (in.container->end == MemberRead::kRead) return 0;
      tree.lib.set_error(a, EIO, "its container could not be read on");
      return -1;
    }
  }
  return -1;
}

la_int64_t SeekTo(archive*, void* data, la_int64_t offset, int whence) {
  Input& in = *static_cast<Input*>(data);
  const int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<int64_t>(in.position)
                                            : static_cast<int64_t>(in.size);
  const int64_t target = base + offset;
  if (target < 0) return ARCHIVE_FATAL;
  in.position = static_cast<uint64_t>(target);
  return target;
}

la_int64_t SkipOver(archive*, void* data, la_int64_t request) {
  Input& in = *static_cast<Input*>(data);
  if (request <= 0 || in.position >= in.size) return 0;
  const uint64_t skipped =
      std::min<uint64_t>(static_cast<uint64_t>(request), in.size - in.position);
  in.position += skipped;
  return static_cast<la_int64_t>(skipped);
}

// Filters that libarchive runs in the library; one it would run as an outside program
// is left out.
const std::vector<LibArchive::Support>& InLibraryFilters(const LibArchive& lib) {
  static const std::vector<LibArchive::Support> filters = [&] {
    std::vector<LibArchive::Support> kept;
    for (LibArchive::Support filter : lib.filters) {
      archive* probe = lib.read_new();
      if (filter(probe) == ARCHIVE_OK) kept.push_back(filter);
      lib.read_free(probe);
    }
    return kept;
  }();
  return filters;
}

archive* NewReader(Input& in) {
  const LibArchive& lib = in.tree.lib;
  archive* a = lib.read_new();
  for (LibArchive::Support format : lib.formats) format(a);
  for (LibArchive::Support filter : InLibraryFilters(lib)) filter(a);
  lib.read_set_read_callback(a, ReadBlock);
  if (in.kind != Input::Kind::kStream) {
    lib.read_set_seek_callback(a, SeekTo);
    lib.read_set_skip_callback(a, SkipOver);
  }
  lib.read_set_callback_data(a, &in);
  return a;
}

// The open failed as no format's bidder took the file (libarchive's words for it).
bool Unrecognised(const LibArchive& lib, archive* a) {
  const char* message = lib.error_string(a);
  return message != nullptr && std::string_view(message).starts_with("Unrecognized archive format");
}

struct Findings {
  int rank = kNoDescription;  // of the description kept so far
  std::string description;
  bool failed = false;        // the archive itself is damaged
  std::string inner_damaged;  // else the first inner archive found damaged: its path
  bool untestable = false;
  bool unsupported = false;  // a member packed by a method the other reader unpacks
  int64_t newest = 0;        // the newest member's modification time
};

void ReadMembers(Level& level, Findings& f);

// An inner archive held in memory that only the other reader reads (an ARJ, or a ZIP
// with a method libarchive lacks), written out for it to a private file: its answer
// taken as the archive's findings. False when it is no archive to that reader either.
bool ReadThroughOther(Level& level, const std::string& bytes, Findings& found) {
  Tree& tree = level.tree;
  if (tree.other == nullptr) return false;
  const PrivateFile file(tree.temp_base, bytes);
  if (!file.made()) {
    found.untestable = true;
    return true;
  }
  ArchiveQuestion asked;
  asked.description = tree.question.description;
  asked.test = tree.question.test || tree.question.members;
  asked.members = tree.question.members;
  asked.stop = tree.question.stop;
  ArchiveAnswer answer = tree.other->Read(file.path(), asked);
  if (!answer.archive) return false;
  if (answer.test == ArchiveTest::kGaveUp) {
    tree.limit = answer.limit;
    return true;
  }
  found = {};
  found.failed = answer.test == ArchiveTest::kFailed;
  found.untestable = answer.test == ArchiveTest::kUntestable;
  if (answer.described) {
    found.rank = 0;
    found.description = std::move(answer.description);
  }
  for (ArchiveMember member : answer.members) {
    member.depth += level.depth;
    tree.walk.push_back(member);
  }
  return true;
}

// A member whose first bytes show an archive, read as one when it is (a program is one
// only when it reads through as a self-extracting archive): its findings taken into f. Reads as
// much of data as it needs; true when the member read as an archive.
bool ReadInner(Level& level, archive_entry* entry, std::string_view path, MemberData& data,
               Findings& f) {
  Tree& tree = level.tree;
  std::string head;
  const void* block = nullptr;
  size_t size = 0;
  while (head.size() < kArchiveHeadSize && data.Next(&block, &size))
    head.append(static_cast<const char*>(block), size);
  if (data.end != MemberRead::kReading && data.end != MemberRead::kRead) return false;
  const bool others = LooksLikeOtherArchive(head);
  if (!others && !LooksLikeArchive(head)) return false;
  const bool program = head.starts_with("MZ");

  const bool sized = tree.lib.entry_size_is_set(entry) != 0 && tree.lib.entry_size(entry) >= 0;
  const uint64_t declared = sized ? static_cast<uint64_t>(tree.lib.entry_size(entry)) : 0;
  const bool in_memory = sized && declared <= tree.limits.inner_in_memory &&
                         tree.memory_held + declared <= tree.limits.memory_bytes;
  if (others && (!in_memory || tree.other == nullptr)) {
    // Only the other reader reads it, from a file: one too big to hold is not written out.
    if (tree.other != nullptr) f.untestable = true;
    return false;
  }
  Input in(tree, in_memory ? Input::Kind::kMemory : Input::Kind::kStream);
  if (in_memory) {
    in.memory = std::move(head);
    in.memory.reserve(static_cast<size_t>(declared));
    tree.memory_held += declared;
    bool too_big = false;
    while (!too_big && data.Next(&block, &size)) {
      too_big = in.memory.size() + size > tree.limits.inner_in_memory;
      if (!too_big) in.memory.append(static_cast<const char*>(block), size);
    }
    tree.memory_held -= declared;
    if (too_big) {
      f.untestable = true;  // bigger than its header said: not read as an archive
      return false;
    }
    if (data.end != MemberRead::kRead) return false;
    in.size = in.memory.size();
  } else {
    in.container = &data;
    in.head = std::move(head);
  }

  const std::string inner_path =
      level.path.empty() ? std::string(path) : level.path + "/" + std::string(path);
  Level inner{tree, nullptr, level.depth + 1, inner_path};
  Findings found;
  bool is_archive = true;
  const size_t walked = tree.walk.size();
  if (others) {
    is_archive = ReadThroughOther(level, in.memory, found);
  } else {
    archive* a = NewReader(in);
    inner.a = a;
    if (tree.lib.read_open1(a) == ARCHIVE_OK) {
      ReadMembers(inner, found);
    } else if (tree.Stopped() || program || Unrecognised(tree.lib, a)) {
      is_archive = false;
    } else {
      found.failed = true;
    }
    tree.lib.read_free(a);
    // A method libarchive lacks: the other reader reads the whole inner archive.
    if (is_archive && in_memory && found.unsupported && !tree.Stopped() && tree.other != nullptr) {
      Findings other;
      if (ReadThroughOther(level, in.memory, other)) found = std::move(other);
    }
  }
  // A program that holds something like an archive but does not read through as one
  // (an installer's data, say) is a program, not a damaged archive.
  if (program && (found.failed || !found.inner_damaged.empty())) is_archive = false;
  if (!is_archive) tree.walk.resize(walked);
  // Its container's damage is the container's, whatever the inner reader made of it.
  if (data.end != MemberRead::kReading && data.end != MemberRead::kRead) return is_archive;
  if (!is_archive || tree.Stopped()) return is_archive;
  // Read in one pass, a format that seeks (7z, some ZIPs) may fail where it is sound.
  if (!in_memory && found.failed) {
    found.failed = false;
    found.untestable = true;
  }
  if (f.inner_damaged.empty() && (found.failed || !found.inner_damaged.empty()))
    f.inner_damaged = found.failed ? inner_path : found.inner_damaged;
  f.untestable = f.untestable || found.untestable || found.unsupported;
  if (found.rank != kNoDescription &&
      (tree.inner_description_depth == 0 || inner.depth < tree.inner_description_depth)) {
    tree.inner_description = std::move(found.description);
    tree.inner_description_depth = inner.depth;
  }
  return true;
}

// One member: its description kept when it ranks better than what was found, its data
// read through when testing, read as an archive when it is one within the depth. False
// when the archive cannot be read on.
bool TakeMember(Level& level, archive_entry* entry, Findings& f) {
  Tree& tree = level.tree;
  const ArchiveQuestion& question = tree.question;
  if (tree.lib.entry_is_data_encrypted(entry) || tree.lib.entry_is_encrypted(entry)) {
    f.untestable = true;  // the next header skips its data
    return true;
  }
  const char* path = tree.lib.entry_pathname(entry);
  const bool regular = path != nullptr && tree.lib.entry_filetype(entry) == AE_IFREG;
  const int rank = regular ? DescriptionRank(path) : kNoDescription;
  const bool wanted = question.description && rank < f.rank;
  const bool walked = question.members && regular;
  const bool nests = regular && rank == kNoDescription && level.depth <= question.depth &&
                     (question.test || question.members ||
                      (question.description && tree.inner_description_depth == 0));
  if (!wanted && !question.test && !walked && !nests) return true;
  std::string text;
  MemberData data(level);
  data.kept = wanted ? &text : nullptr;
  data.to_end = question.test || walked;
  const bool archive = nests && ReadInner(level, entry, path, data, f);
  if (tree.Stopped()) return false;
  const MemberRead read = wanted || data.to_end || data.end != MemberRead::kReading
                              ? ReadToEnd(data)
                              : MemberRead::kRead;
  switch (read) {
    case MemberRead::kRead:
    case MemberRead::kCut:
      if (wanted) {
        f.rank = rank;
        f.description = std::move(text);
      }
      if (walked && read == MemberRead::kRead)
        tree.walk.push_back({data.size, data.crc, level.depth, archive, path});
      return true;
    case MemberRead::kUnsupported:
      f.untestable = true;
      f.unsupported = f.unsupported || level.other_unpacks;
      return true;
    case MemberRead::kFailed:
      f.failed = true;
      return true;
    case MemberRead::kFatal:
      f.failed = true;
      return false;
    case MemberRead::kReading:
    case MemberRead::kStopped:
      return false;
  }
  return false;
}

void ReadMembers(Level& level, Findings& f) {
  Tree& tree = level.tree;
  const ArchiveQuestion& question = tree.question;
  for (;;) {
    archive_entry* entry = nullptr;
    const int rc = tree.lib.read_next_header(level.a, &entry);
    if (rc == ARCHIVE_EOF) return;
    if (tree.Stopped()) return;
    if (tree.members >= tree.limits.members) {
      tree.limit = ArchiveLimit::kMembers;
      return;
    }
    ++tree.members;
    if (tree.TimeUpOrStopped()) return;
    if (rc == ARCHIVE_FATAL) {
      // An archive whose headers are encrypted cannot be read without its password.
      if (tree.lib.read_has_encrypted_entries(level.a) > 0) {
        f.untestable = true;
      } else {
        f.failed = true;
      }
      return;
    }
    if (rc == ARCHIVE_FAILED || rc == ARCHIVE_RETRY) {
      if (Unsupported(tree.lib, level.a)) {
        f.untestable = true;
        f.unsupported = f.unsupported || OtherReaderUnpacks(tree.lib, level.a);
      } else {
        f.failed = true;
      }
      continue;
    }
    if (tree.lib.entry_mtime_is_set(entry))
      f.newest = std::max<int64_t>(f.newest, tree.lib.entry_mtime(entry));
    if (!TakeMember(level, entry, f)) return;
    // Nothing ranks above the root's FILE_ID.DIZ.
    if (!question.test && !question.newest && !question.members && f.rank == 0) return;
  }
}

ArchiveAnswer Answer(const ArchiveQuestion& question, Tree& tree, Findings& f) {
  ArchiveAnswer answer;
  if (tree.io_error != 0) {
    answer.io_error = tree.io_error;
    return answer;
  }
  answer.archive = true;
  if (question.newest) answer.newest_member_time = f.newest;
  if (tree.limit != ArchiveLimit::kNone) {
    if (question.test || question.members) {
      answer.test = ArchiveTest::kGaveUp;
      answer.limit = tree.limit;
    }
    return answer;
  }
  if (question.description && f.rank != kNoDescription) {
    answer.described = true;
    answer.description = std::move(f.description);
  } else if (question.description && tree.inner_description_depth != 0) {
    answer.described = true;
    answer.description = std::move(tree.inner_description);
  }
  if (question.test || question.members) {
    answer.test = f.failed                   ? ArchiveTest::kFailed
                  : !f.inner_damaged.empty() ? ArchiveTest::kFailed
                  : f.untestable             ? ArchiveTest::kUntestable
                                             : ArchiveTest::kPassed;
    if (!f.failed) answer.damaged_member = f.inner_damaged;
  }
  answer.members = std::move(tree.walk);
  return answer;
}

// What an archive that could not be opened is: none, when no format took it; else
// damaged (its first bytes showed an archive), or given up on, or unread by the host.
ArchiveAnswer OpenFailed(const ArchiveQuestion& question, Tree& tree, archive* a) {
  if (!tree.Stopped() && Unrecognised(tree.lib, a)) return {};
  Findings damaged;
  damaged.failed = true;
  return Answer(question, tree, damaged);
}

// A file that the host failed to read: gone meanwhile, or turned into something else
// than a regular file (a link, which is not followed), is left to the filing step;
// anything else is the host's error.
ArchiveAnswer Unread(FileSystem& fs, const std::string& host_path, int error) {
  FsStat stat;
  const int look = fs.LinkStat(host_path, &stat);
  ArchiveAnswer answer;
  if (look == 0 && stat.type == FsType::kFile) answer.io_error = DosReadError(error);
  return answer;
}

}  // namespace

ArchiveAnswer RealArchiveReader::Read(const std::string& host_path,
                                      const ArchiveQuestion& question) {
  if (!question.description && !question.test && !question.newest && !question.members) return {};
  // Most uploads are no archive: one short read tells. Asked, it takes a small file whole.
  std::string head(question.small_whole ? kSmallWholeMax + 1 : kArchiveHeadSize, '\0');
  size_t head_size = 0;
  if (const int error = fs_.ReadStart(host_path, head.data(), head.size(), &head_size))
    return Unread(fs_, host_path, error);
  const std::string_view start(head.data(), std::min(head_size, kArchiveHeadSize));
  if (LooksLikeOtherArchive(start))
    return other_ != nullptr ? other_->Read(host_path, question) : ArchiveAnswer{};
  if (!LooksLikeArchive(start)) {
    ArchiveAnswer plain;
    // ReadStart stops short only at the file's end.
    if (question.small_whole && head_size <= kSmallWholeMax) {
      head.resize(head_size);
      plain.read_whole = true;
      plain.whole = std::move(head);
    }
    return plain;
  }
  if (question.on_archive) question.on_archive();
  ArchiveAnswer stopped;
  if (question.stop != nullptr && question.stop->Requested()) {
    stopped.archive = true;
    if (question.test || question.members) {
      stopped.test = ArchiveTest::kGaveUp;
      stopped.limit = ArchiveLimit::kStopRequested;
    }
    return stopped;
  }
  std::string why;
  const LibArchive* lib = LoadLibArchive(&why);
  if (lib == nullptr) {
    // Without the library (the package depends on it, so a broken install) the other
    // reader may still read it; else it counts as an archive that could not be read.
    if (other_ != nullptr) {
      ArchiveAnswer other = other_->Read(host_path, question);
      if (other.archive || other.io_error != 0) {
        other.unreadable = why;
        return other;
      }
    }
    ArchiveAnswer unread;
    unread.archive = true;
    unread.unreadable = why;
    return unread;
  }
  Tree tree(*lib, fs_, clock_, question, limits_, other_, temp_base_);
  Input source(tree, Input::Kind::kFile);
  if (const int error = fs_.Open(host_path, FsOpen::kRead, &source.handle))
    return Unread(fs_, host_path, error);
  ArchiveAnswer answer;
  bool unsupported = false;
  if (const int error = fs_.Size(source.handle, &source.size)) {
    answer.io_error = DosReadError(error);
  } else {
    tree.upload_size = source.size;
    tree.deadline_ms = clock_.MonotonicMs() + limits_.milliseconds;
    source.block.resize(question.test || question.members ? kTestBlock : kLookBlock);
    archive* a = NewReader(source);
    if (lib->read_open1(a) == ARCHIVE_OK) {
      Level root{tree, a, 1, {}};
      Findings findings;
      ReadMembers(root, findings);
      unsupported = findings.unsupported && !tree.Stopped();
      answer = Answer(question, tree, findings);
    } else {
      answer = OpenFailed(question, tree, a);
    }
    lib->read_free(a);
  }
  static_cast<void>(fs_.Close(source.handle));  // read only: nothing to lose
  if (unsupported && other_ != nullptr) {
    ArchiveAnswer other = other_->Read(host_path, question);
    if (other.archive || other.io_error != 0) return other;
  }
  return answer;
}

MemberTree ArchiveMemberTree(ArchiveReader& reader, const std::string& host_path, int depth,
                             const StopRequest* stop) {
  ArchiveQuestion question;
  question.stop = stop;
  question.depth = depth;
  question.members = true;
  ArchiveAnswer answer = reader.Read(host_path, question);
  return {answer.archive, answer.test, std::move(answer.members)};
}
