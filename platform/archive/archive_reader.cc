// The real archive reader, over libarchive: streaming, every member's data read in memory
// and let go, the checks libarchive makes as it reads (CRCs, the decoders' own) taken as
// the test.
#include "platform/archive/archive_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/archive/archive_detect.h"
#include "platform/archive/libarchive.h"
#include "platform/dos/file_system.h"
#include "platform/process/clock.h"
#include "platform/process/stop_request.h"

namespace {

// A test reads large blocks; a look for the description moves from header to header,
// and reads little at each.
constexpr size_t kTestBlock = 256 * 1024;
constexpr size_t kLookBlock = 16 * 1024;

// The file as libarchive reads it.
struct Source {
  Source(const LibArchive& lib, FileSystem& fs, Clock& clock, const StopRequest* stop)
      : lib(lib), fs(fs), clock(clock), stop(stop) {}
  const LibArchive& lib;
  FileSystem& fs;
  Clock& clock;
  const StopRequest* stop;
  int handle = -1;
  uint64_t size = 0;
  uint64_t position = 0;
  int64_t deadline_ms = 0;
  std::vector<char> block;
  ArchiveLimit limit = ArchiveLimit::kNone;  // the reading gave up here
  int io_error = 0;                          // the host could not read the file

  bool Stopped() const { return limit != ArchiveLimit::kNone || io_error != 0; }
  // Notes the time limit or a stop request once either is due.
  bool TimeUpOrStopped() {
    if (limit == ArchiveLimit::kNone) {
      if (stop != nullptr && stop->Requested()) {
        limit = ArchiveLimit::kStopRequested;
      } else if (clock.MonotonicMs() > deadline_ms) {
        limit = ArchiveLimit::kTime;
      }
    }
    return limit != ArchiveLimit::kNone;
  }
};

la_ssize_t ReadBlock(archive* a, void* data, const void** block) {
  Source& source = *static_cast<Source*>(data);
  if (source.TimeUpOrStopped()) {
    source.lib.set_error(a, ETIMEDOUT, "limit reached");
    return -1;
  }
  size_t done = 0;
  if (const int error = source.fs.ReadAt(source.handle, source.position, source.block.data(),
                                         source.block.size(), &done)) {
    source.io_error = error;
    source.lib.set_error(a, EIO, "read failed");
    return -1;
  }
  source.position += done;
  *block = source.block.data();
  return static_cast<la_ssize_t>(done);
}

la_int64_t SeekTo(archive*, void* data, la_int64_t offset, int whence) {
  Source& source = *static_cast<Source*>(data);
  const int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<int64_t>(source.position)
                                            : static_cast<int64_t>(source.size);
  const int64_t target = base + offset;
  if (target < 0) return ARCHIVE_FATAL;
  source.position = static_cast<uint64_t>(target);
  return target;
}

la_int64_t SkipOver(archive*, void* data, la_int64_t request) {
  Source& source = *static_cast<Source*>(data);
  if (request <= 0 || source.position >= source.size) return 0;
  const uint64_t skipped =
      std::min<uint64_t>(static_cast<uint64_t>(request), source.size - source.position);
  source.position += skipped;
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

archive* NewReader(Source& source) {
  const LibArchive& lib = source.lib;
  archive* a = lib.read_new();
  for (LibArchive::Support format : lib.formats) format(a);
  for (LibArchive::Support filter : InLibraryFilters(lib)) filter(a);
  lib.read_set_read_callback(a, ReadBlock);
  lib.read_set_seek_callback(a, SeekTo);
  lib.read_set_skip_callback(a, SkipOver);
  lib.read_set_callback_data(a, &source);
  return a;
}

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

enum class MemberRead { kRead, kCut, kFailed, kUnsupported, kFatal, kStopped };

struct Reading {
  archive* a;
  Source& source;
  const ArchiveLimits& limits;
  uint64_t unpacked = 0;
  bool other_unpacks = false;  // a member lacked is one the other reader unpacks
};

// Past the unpacked bytes' limit, or unpacked at a bomb's ratio to the archive's size.
bool PastUnpackedLimits(Reading& r) {
  Source& source = r.source;
  if (r.unpacked > r.limits.unpacked_bytes) {
    source.limit = ArchiveLimit::kBytes;
  } else if (r.unpacked > r.limits.ratio_from_bytes &&
             r.unpacked / r.limits.ratio > std::max<uint64_t>(source.size, 1)) {
    source.limit = ArchiveLimit::kRatio;
  }
  return source.limit != ArchiveLimit::kNone || source.TimeUpOrStopped();
}

// Reads the current member's data: to its end, or (to_end false) until kept holds
// kDescriptionMemberMax bytes. kept, when given, receives its first bytes at their
// offsets.
MemberRead ReadMember(Reading& r, std::string* kept, bool to_end) {
  for (;;) {
    const void* data = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    const int rc = r.source.lib.read_data_block(r.a, &data, &size, &offset);
    if (rc == ARCHIVE_EOF) return MemberRead::kRead;
    if (r.source.Stopped()) return MemberRead::kStopped;
    if (rc == ARCHIVE_FATAL) return MemberRead::kFatal;
    if (rc == ARCHIVE_FAILED) {
      if (!Unsupported(r.source.lib, r.a)) return MemberRead::kFailed;
      r.other_unpacks = r.other_unpacks || OtherReaderUnpacks(r.source.lib, r.a);
      return MemberRead::kUnsupported;
    }
    if (rc != ARCHIVE_OK) return MemberRead::kFailed;  // a bad CRC comes as a warning
    r.unpacked += size;
    if (PastUnpackedLimits(r)) return MemberRead::kStopped;
    if (kept != nullptr && offset >= 0 && static_cast<uint64_t>(offset) < kDescriptionMemberMax) {
      const size_t at = static_cast<size_t>(offset);
      if (kept->size() < at) kept->resize(at, '\0');
      const size_t room = kDescriptionMemberMax - at;
      const size_t take = std::min(size, room);
      kept->replace(at, std::min(kept->size() - at, take), static_cast<const char*>(data), take);
      if (!to_end && kept->size() >= kDescriptionMemberMax) return MemberRead::kCut;
    }
  }
}

struct Findings {
  int rank = kNoDescription;  // of the description kept so far
  std::string description;
  bool failed = false;
  bool untestable = false;
  bool unsupported = false;  // a member packed by a method the other reader unpacks
  int64_t newest = 0;        // the newest member's modification time
};

// One member: its description kept when it ranks better than what was found, its data
// read through when testing. False when the archive cannot be read on.
bool TakeMember(Reading& r, archive_entry* entry, const ArchiveQuestion& question, Findings& f) {
  if (r.source.lib.entry_is_data_encrypted(entry) || r.source.lib.entry_is_encrypted(entry)) {
    f.untestable = true;  // the next header skips its data
    return true;
  }
  const char* path = r.source.lib.entry_pathname(entry);
  const int rank = path != nullptr && r.source.lib.entry_filetype(entry) == AE_IFREG
                       ? DescriptionRank(path)
                       : kNoDescription;
  const bool wanted = question.description && rank < f.rank;
  if (!wanted && !question.test) return true;
  std::string text;
  const MemberRead read = ReadMember(r, wanted ? &text : nullptr, question.test);
  switch (read) {
    case MemberRead::kRead:
    case MemberRead::kCut:
      if (wanted) {
        f.rank = rank;
        f.description = std::move(text);
      }
      return true;
    case MemberRead::kUnsupported:
      f.untestable = true;
      f.unsupported = f.unsupported || r.other_unpacks;
      return true;
    case MemberRead::kFailed:
      f.failed = true;
      return true;
    case MemberRead::kFatal:
      f.failed = true;
      return false;
    case MemberRead::kStopped:
      return false;
  }
  return false;
}

void ReadMembers(Reading& r, const ArchiveQuestion& question, Findings& f) {
  for (int64_t members = 0;; ++members) {
    archive_entry* entry = nullptr;
    const int rc = r.source.lib.read_next_header(r.a, &entry);
    if (rc == ARCHIVE_EOF) return;
    if (r.source.Stopped()) return;
    if (members >= r.limits.members) {
      r.source.limit = ArchiveLimit::kMembers;
      return;
    }
    if (r.source.TimeUpOrStopped()) return;
    if (rc == ARCHIVE_FATAL) {
      // An archive whose headers are encrypted cannot be read without its password.
      if (r.source.lib.read_has_encrypted_entries(r.a) > 0) {
        f.untestable = true;
      } else {
        f.failed = true;
      }
      return;
    }
    if (rc == ARCHIVE_FAILED || rc == ARCHIVE_RETRY) {
      if (Unsupported(r.source.lib, r.a)) {
        f.untestable = true;
        f.unsupported = f.unsupported || OtherReaderUnpacks(r.source.lib, r.a);
      } else {
        f.failed = true;
      }
      continue;
    }
    if (r.source.lib.entry_mtime_is_set(entry))
      f.newest = std::max<int64_t>(f.newest, r.source.lib.entry_mtime(entry));
    if (!TakeMember(r, entry, question, f)) return;
    // Nothing ranks above the root's FILE_ID.DIZ.
    if (!question.test && !question.newest && f.rank == 0) return;
  }
}

ArchiveAnswer Answer(const ArchiveQuestion& question, const Source& source, Findings& f) {
  ArchiveAnswer answer;
  if (source.io_error != 0) {
    answer.io_error = source.io_error;
    return answer;
  }
  answer.archive = true;
  if (question.newest) answer.newest_member_time = f.newest;
  if (source.limit != ArchiveLimit::kNone) {
    if (question.test) {
      answer.test = ArchiveTest::kGaveUp;
      answer.limit = source.limit;
    }
    return answer;
  }
  if (question.description && f.rank != kNoDescription) {
    answer.described = true;
    answer.description = std::move(f.description);
  }
  if (question.test) {
    answer.test = f.failed       ? ArchiveTest::kFailed
                  : f.untestable ? ArchiveTest::kUntestable
                                 : ArchiveTest::kPassed;
  }
  return answer;
}

// What an archive that could not be opened is: none, when no format took it; else
// damaged (its first bytes showed an archive), or given up on, or unread by the host.
ArchiveAnswer OpenFailed(const ArchiveQuestion& question, const Source& source, archive* a) {
  ArchiveAnswer answer;
  if (source.io_error == 0 && source.limit == ArchiveLimit::kNone) {
    const char* message = source.lib.error_string(a);
    // libarchive's words when no format's bidder took the file.
    const bool unrecognised =
        message != nullptr && std::string_view(message).starts_with("Unrecognized archive format");
    if (unrecognised) return answer;
  }
  Findings damaged;
  damaged.failed = true;
  return Answer(question, source, damaged);
}

// A file that the host failed to read: gone meanwhile, or turned into something else
// than a regular file (a link, which is not followed), is left to the filing step;
// anything else is the host's error.
ArchiveAnswer Unread(FileSystem& fs, const std::string& host_path, int error) {
  FsStat stat;
  const int look = fs.LinkStat(host_path, &stat);
  ArchiveAnswer answer;
  if (look == 0 && stat.type == FsType::kFile) answer.io_error = error;
  return answer;
}

}  // namespace

ArchiveAnswer RealArchiveReader::Read(const std::string& host_path,
                                      const ArchiveQuestion& question) {
  if (!question.description && !question.test && !question.newest) return {};
  // Most uploads are no archive: one short read tells.
  char head[kArchiveHeadSize];
  size_t head_size = 0;
  if (const int error = fs_.ReadStart(host_path, head, sizeof head, &head_size))
    return Unread(fs_, host_path, error);
  const std::string_view start(head, head_size);
  if (LooksLikeOtherArchive(start))
    return other_ != nullptr ? other_->Read(host_path, question) : ArchiveAnswer{};
  if (!LooksLikeArchive(start)) return {};
  if (question.on_archive) question.on_archive();
  ArchiveAnswer stopped;
  if (question.stop != nullptr && question.stop->Requested()) {
    stopped.archive = true;
    if (question.test) {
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
  Source source(*lib, fs_, clock_, question.stop);
  if (const int error = fs_.Open(host_path, FsOpen::kRead, &source.handle))
    return Unread(fs_, host_path, error);
  ArchiveAnswer answer;
  bool unsupported = false;
  if (const int error = fs_.Size(source.handle, &source.size)) {
    answer.io_error = error;
  } else {
    source.deadline_ms = clock_.MonotonicMs() + limits_.milliseconds;
    source.block.resize(question.test ? kTestBlock : kLookBlock);
    archive* a = NewReader(source);
    if (lib->read_open1(a) == ARCHIVE_OK) {
      Reading reading{a, source, limits_};
      Findings findings;
      ReadMembers(reading, question, findings);
      answer = Answer(question, source, findings);
      unsupported = findings.unsupported && !source.Stopped();
    } else {
      answer = OpenFailed(question, source, a);
    }
    lib->read_free(a);
  }
  fs_.Close(source.handle);
  if (unsupported && other_ != nullptr) {
    ArchiveAnswer other = other_->Read(host_path, question);
    if (other.archive || other.io_error != 0) return other;
  }
  return answer;
}
