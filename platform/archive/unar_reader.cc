// Lists with "lsar -j", tests with "lsar -t", unpacks the description member by its index
// with "unar -i" into a directory made by mkdtemp (mode 0700). The member is then found
// in that directory without following a link and its first bytes are read; the unpacker
// may name it as it likes, so no name from the archive is ever opened as a path.
#include "platform/archive/unar_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string_view>

#include "platform/archive/archive_detect.h"
#include "platform/archive/lsar_listing.h"
#include "platform/process/stop_request.h"

namespace {

constexpr int kMaxDirectoryDepth = 8;

// A host path that no program takes for an option.
std::string Argument(const std::string& host_path) {
  return host_path.starts_with("-") ? "./" + host_path : host_path;
}

int RemoveOne(const char* path, const struct stat*, int type, struct FTW*) {
  if (type == FTW_DP) {
    rmdir(path);
  } else {
    unlink(path);
  }
  return 0;
}

void RemoveTree(const std::string& directory) {
  nftw(directory.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

// The first regular file under the directory fd, looked at without following links; its
// first kDescriptionMemberMax bytes. Takes dir.
bool ReadFirstFile(int dir, int depth, std::string* bytes) {
  DIR* listing = fdopendir(dir);
  if (listing == nullptr) {
    close(dir);
    return false;
  }
  bool found = false;
  while (!found) {
    const dirent* entry = readdir(listing);
    if (entry == nullptr) break;
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (fstatat(dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode) && depth < kMaxDirectoryDepth) {
      const int inner =
          openat(dirfd(listing), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (inner >= 0) found = ReadFirstFile(inner, depth + 1, bytes);
    } else if (S_ISREG(info.st_mode)) {
      const int file = openat(dirfd(listing), entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (file < 0) continue;
      struct stat opened {};
      if (fstat(file, &opened) == 0 && S_ISREG(opened.st_mode)) {
        bytes->assign(kDescriptionMemberMax, '\0');
        size_t have = 0;
        while (have < kDescriptionMemberMax) {
          const ssize_t got = read(file, bytes->data() + have, kDescriptionMemberMax - have);
          if (got <= 0) break;
          have += static_cast<size_t>(got);
        }
        bytes->resize(have);
        found = true;
      }
      close(file);
    }
  }
  closedir(listing);
  return found;
}

ArchiveAnswer GaveUp(const ArchiveQuestion& question, ArchiveLimit limit) {
  ArchiveAnswer answer;
  answer.archive = true;
  if (question.test) {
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

// The test's verdict from its exit and what it printed for each member ("NAME... OK.",
// "... Checksum failed!", "... Unpacking failed!", "... Unsupported!"): a member whose
// method the lister lacks is untestable, not damage.
ArchiveTest TestVerdict(const ProcessResult& tested) {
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

}  // namespace

ArchiveAnswer UnarReader::Read(const std::string& host_path, const ArchiveQuestion& question) {
  if (!question.description && !question.test) return {};
  if (!runner_.Runnable(setup_.lister) || !runner_.Runnable(setup_.unpacker)) return {};
  if (question.on_archive) question.on_archive();  // asked for a file taken for an archive
  const int wake_fd = question.stop != nullptr ? question.stop->WakeFd() : -1;
  if (question.stop != nullptr && question.stop->Requested())
    return GaveUp(question, ArchiveLimit::kStopRequested);
  ProcessRequest list{setup_.lister, {"-j", "-nr", Argument(host_path)}, "/", true, setup_.limits,
                      wake_fd};
  const ProcessResult listed = runner_.Run(list);
  if (const ArchiveLimit limit = LimitPassed(listed); limit != ArchiveLimit::kNone)
    return GaveUp(question, limit);
  if (listed.end != ProcessEnd::kExited) return {};
  // A damaged archive is listed as far as it can be, and the lister exits with an error:
  // the members it printed still count, and the test then fails.
  const LsarListing listing = ParseLsarListing(listed.output, setup_.members);
  if (listing.too_many) return GaveUp(question, ArchiveLimit::kMembers);
  if (!listing.read || (listing.members.empty() && (listing.damaged || listed.exit_code != 0)))
    return {};
  const bool damaged = listing.damaged || listed.exit_code != 0;

  ArchiveAnswer answer;
  answer.archive = true;
  const LsarMember* best = nullptr;
  int best_rank = kNoDescription;
  bool encrypted = false;
  for (const LsarMember& member : listing.members) {
    encrypted = encrypted || member.encrypted;
    if (member.directory || member.link || member.encrypted || member.index < 0) continue;
    const int rank = DescriptionRank(member.name);
    if (rank < best_rank) {
      best = &member;
      best_rank = rank;
    }
  }

  if (question.description && best != nullptr) {
    std::string directory = setup_.temp_base + "/tamberlo-XXXXXX";
    if (mkdtemp(directory.data()) != nullptr) {
      ProcessRequest unpack{setup_.unpacker,
                            {"-o", directory, "-f", "-D", "-q", "-nr", "-i", Argument(host_path),
                             std::to_string(best->index)},
                            directory,
                            false,
                            setup_.limits,
                            wake_fd};
      const ProcessResult unpacked = runner_.Run(unpack);
      // A member past the file size cap still leaves its first bytes, and so does one
      // unpacked from an archive damaged after it (the unpacker then exits with an error).
      const bool usable =
          (unpacked.end == ProcessEnd::kExited && (unpacked.exit_code == 0 || damaged)) ||
          (unpacked.end == ProcessEnd::kSignalled && unpacked.signal == SIGXFSZ);
      const int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (usable && dir >= 0) {
        answer.described = ReadFirstFile(dir, 0, &answer.description);
      } else if (dir >= 0) {
        close(dir);
      }
      RemoveTree(directory);
    }
  }

  if (question.stop != nullptr && question.stop->Requested())
    return GaveUp(question, ArchiveLimit::kStopRequested);
  if (question.test) {
    if (damaged) {
      answer.test = ArchiveTest::kFailed;
    } else if (encrypted) {
      answer.test = ArchiveTest::kUntestable;
    } else {
      ProcessRequest test{
          setup_.lister, {"-t", "-nr", Argument(host_path)}, "/", true, setup_.limits, wake_fd};
      const ProcessResult tested = runner_.Run(test);
      const ArchiveLimit limit = LimitPassed(tested);
      if (limit != ArchiveLimit::kNone) return GaveUp(question, limit);
      answer.test = tested.end == ProcessEnd::kExited ? TestVerdict(tested) : ArchiveTest::kFailed;
    }
  }
  return answer;
}
