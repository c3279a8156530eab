// One run of "lsar -j" lists the archive and, with "-t", tests every member in the same
// run (each member's result in its listing). The description member, when stored as it
// is or packed by ARJ's own methods, is read from the archive at the place the listing
// gives (and unpacked here, its CRC-32 checked); any other is unpacked by "unar -o - -i"
// to standard output, so nothing is written to disk and no name from the archive is ever
// used as a path. A second run is made only where the first cannot
// tell: a member that could not be unpacked may be damaged or packed by a method the
// lister lacks, which only its text test tells apart; an encrypted archive ends the
// tested listing early, so it is listed again untested.
#include "platform/archive/unar_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string_view>

#include "platform/archive/archive_detect.h"
#include "platform/archive/arj_unpack.h"
#include "platform/archive/crc32.h"
#include "platform/archive/lsar_listing.h"
#include "platform/process/stop_request.h"

namespace {

// A host path that no program takes for an option.
std::string Argument(const std::string& host_path) {
  return host_path.starts_with("-") ? "./" + host_path : host_path;
}

ArchiveAnswer GaveUp(const ArchiveQuestion& question, ArchiveLimit limit) {
  ArchiveAnswer answer;
  answer.archive = true;
  if (question.test || question.members) {
    answer.test = ArchiveTest::kGaveUp;
    answer.limit = limit;
  }
  return answer;
}

// A run that a limit or the stop request ended: the limit it passed.
ArchiveLimit LimitPassed(const ProcessResult& result) {
  switch (result.end) {
    case ProcessEnd::kTimedOut:
      return ArchiveLimit::kTime;
    case ProcessEnd::kOutputCut:
      return ArchiveLimit::kListing;
    case ProcessEnd::kStopped:
      return ArchiveLimit::kStopRequested;
    case ProcessEnd::kSignalled:
      return result.signal == SIGXCPU || result.signal == SIGKILL ? ArchiveLimit::kTime
                                                                  : ArchiveLimit::kNone;
    default:
      return ArchiveLimit::kNone;
  }
}

// The text test's verdict from its exit and what it printed for each member ("NAME... OK.",
// "... Checksum failed!", "... Unpacking failed!", "... Unsupported!"): a member whose
// method the lister lacks is untestable, not damage.
ArchiveTest TextVerdict(const ProcessResult& tested) {
  if (tested.exit_code == 0) return ArchiveTest::kPassed;
  const std::string_view out(tested.output);
  bool unsupported = false;
  bool damaged = false;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string_view::npos) end = out.size();
    std::string_view text = out.substr(start, end - start);
    if (text.ends_with('\r')) text.remove_suffix(1);
    start = end + 1;
    if (text.ends_with("... Unsupported!")) {
      unsupported = true;
    } else if (text.ends_with("failed!") || text.find("failed! (") != std::string_view::npos) {
      damaged = true;
    }
  }
  return unsupported && !damaged ? ArchiveTest::kUntestable : ArchiveTest::kFailed;
}

// Bytes of the archive at host_path, read where the listing says they lie.
bool ReadAt(const std::string& host_path, int64_t offset, size_t size, std::string* bytes) {
  const int file = open(host_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (file < 0) return false;
  std::string read(size, '\0');
  size_t have = 0;
  while (have < size) {
    const ssize_t got = pread(file, read.data() + have, size - have,
                              static_cast<off_t>(offset) + static_cast<off_t>(have));
    if (got <= 0) break;
    have += static_cast<size_t>(got);
  }
  close(file);
  if (have != size) return false;
  *bytes = std::move(read);
  return true;
}

// Packed bytes of a small member unpacked here at most (a description is a few lines).
constexpr int64_t kPackedHere = 1 << 20;

// The first bytes of the description member without a second outside program: a stored
// one read where it lies, one small and packed by ARJ's methods unpacked here. Bytes the
// test did not vouch for (or that were unpacked here) are kept only if the listed CRC-32
// matches.
bool ReadInPlace(const std::string& host_path, const LsarMember& member, bool tested,
                 std::string* bytes) {
  if (member.data_offset < 0 || member.data_length < 0) return false;
  if (member.stored) {
    if (static_cast<uint64_t>(member.data_length) != member.size) return false;
    if (!tested && (!member.has_crc32 || member.size > kDescriptionMemberMax)) return false;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(member.size, kDescriptionMemberMax));
    std::string read;
    if (!ReadAt(host_path, member.data_offset, want, &read)) return false;
    if (!tested && Crc32(0, read.data(), read.size()) != member.crc32) return false;
    *bytes = std::move(read);
    return true;
  }
  if (member.arj_method < 1 || member.arj_method > 4 || !member.has_crc32 ||
      member.size > kDescriptionMemberMax || member.data_length > kPackedHere)
    return false;
  std::string packed;
  std::string unpacked;
  if (!ReadAt(host_path, member.data_offset, static_cast<size_t>(member.data_length), &packed) ||
      !UnpackArjMember(member.arj_method, packed, static_cast<size_t>(member.size), &unpacked) ||
      Crc32(0, unpacked.data(), unpacked.size()) != member.crc32)
    return false;
  *bytes = std::move(unpacked);
  return true;
}

// The listing's verdict on the test of every member, or nullopt when a member could not
// be unpacked and the text test must tell why.
std::optional<ArchiveTest> ListedVerdict(const LsarListing& listing, const ProcessResult& run) {
  if (listing.damaged) return ArchiveTest::kFailed;
  bool encrypted = false;
  bool unpacking_failed = false;
  for (const LsarMember& member : listing.members) {
    if (member.encrypted) {
      encrypted = true;
    } else if (member.test_result == "wrong_checksum" || member.test_result == "wrong_size") {
      return ArchiveTest::kFailed;
    } else if (member.test_result == "unpacking_failed") {
      unpacking_failed = true;
    }
  }
  if (unpacking_failed) return std::nullopt;
  if (encrypted) return ArchiveTest::kUntestable;
  return run.exit_code == 0 ? ArchiveTest::kPassed : ArchiveTest::kFailed;
}

}  // namespace

ArchiveAnswer UnarReader::Read(const std::string& host_path, const ArchiveQuestion& question) {
  if (!question.description && !question.test && !question.newest && !question.members) return {};
  if (!runner_.Runnable(setup_.lister) || !runner_.Runnable(setup_.unpacker)) return {};
  if (question.on_archive) question.on_archive();  // asked for a file taken for an archive
  const int wake_fd = question.stop != nullptr ? question.stop->WakeFd() : -1;
  if (question.stop != nullptr && question.stop->Requested())
    return GaveUp(question, ArchiveLimit::kStopRequested);
  const bool test = question.test || question.members;
  const auto list = [&](bool tested) {
    std::vector<std::string> args = {"-j", "-nr", Argument(host_path)};
    if (tested) args.insert(args.begin(), "-t");
    return runner_.Run({setup_.lister, std::move(args), "/", true, setup_.limits, wake_fd});
  };
  ProcessResult listed = list(test);
  if (const ArchiveLimit limit = LimitPassed(listed); limit != ArchiveLimit::kNone)
    return GaveUp(question, limit);
  if (listed.end != ProcessEnd::kExited) return {};
  LsarListing listing = ParseLsarListing(listed.output, setup_.members);
  bool tested = test && listing.read;
  if (test && !listing.read && listed.exit_code != 0) {
    // The tested listing stops at an encrypted member: listed again, untested.
    listed = list(false);
    if (const ArchiveLimit limit = LimitPassed(listed); limit != ArchiveLimit::kNone)
      return GaveUp(question, limit);
    if (listed.end != ProcessEnd::kExited) return {};
    listing = ParseLsarListing(listed.output, setup_.members);
  }
  if (listing.too_many) return GaveUp(question, ArchiveLimit::kMembers);
  // A damaged archive is listed as far as it can be, and the lister exits with an error:
  // the members it printed still count, and the test then fails.
  if (!listing.read || (listing.members.empty() && (listing.damaged || listed.exit_code != 0)))
    return {};
  const bool damaged = listing.damaged || (!tested && listed.exit_code != 0);

  ArchiveAnswer answer;
  answer.archive = true;
  const LsarMember* best = nullptr;
  int best_rank = kNoDescription;
  bool encrypted = false;
  for (const LsarMember& member : listing.members) {
    encrypted = encrypted || member.encrypted;
    if (question.newest)
      answer.newest_member_time = std::max(answer.newest_member_time, member.modified);
    if (member.directory || member.link || member.encrypted || member.index < 0) continue;
    if (question.members && member.has_crc32 && member.test_result != "unpacking_failed")
      answer.members.push_back({member.size, member.crc32, 1, false, member.name});
    const int rank = DescriptionRank(member.name);
    if (rank < best_rank) {
      best = &member;
      best_rank = rank;
    }
  }

  if (question.description && best != nullptr) {
    const bool vouched = tested && best->test_result == "ok";
    if (ReadInPlace(host_path, *best, vouched, &answer.description)) {
      answer.described = true;
    } else {
      ProcessLimits limits = setup_.limits;
      limits.output_bytes = kDescriptionMemberMax;
      const ProcessResult unpacked = runner_.Run(
          {setup_.unpacker,
           {"-o", "-", "-q", "-nr", "-i", Argument(host_path), std::to_string(best->index)},
           "/",
           true,
           limits,
           wake_fd});
      // A member past the output cap still gives its first bytes, and so does one unpacked
      // from an archive damaged after it (the unpacker then exits with an error).
      const bool usable =
          (unpacked.end == ProcessEnd::kExited &&
           (unpacked.exit_code == 0 || damaged || (tested && best->test_result == "ok"))) ||
          unpacked.end == ProcessEnd::kOutputCut;
      if (usable) {
        answer.described = true;
        answer.description = unpacked.output.substr(0, kDescriptionMemberMax);
      }
    }
  }

  if (question.stop != nullptr && question.stop->Requested())
    return GaveUp(question, ArchiveLimit::kStopRequested);
  if (test) {
    if (damaged) {
      answer.test = ArchiveTest::kFailed;
    } else if (encrypted) {
      answer.test = ArchiveTest::kUntestable;
    } else if (!tested) {
      answer.test = ArchiveTest::kFailed;  // listed untested, yet it stopped the test
    } else if (const std::optional<ArchiveTest> verdict = ListedVerdict(listing, listed)) {
      answer.test = *verdict;
    } else {
      const ProcessResult text = runner_.Run(
          {setup_.lister, {"-t", "-nr", Argument(host_path)}, "/", true, setup_.limits, wake_fd});
      const ArchiveLimit limit = LimitPassed(text);
      if (limit != ArchiveLimit::kNone) return GaveUp(question, limit);
      answer.test = text.end == ProcessEnd::kExited ? TextVerdict(text) : ArchiveTest::kFailed;
    }
  }
  return answer;
}
