// Filing benchmark: 10,000 uploads filed into a file area that already holds many files
// and a database of as many records, timed beside the bare system calls that filing
// cannot do without, made by a tiny program (this binary started with --bare) on an
// identical tree. Per file the bare program makes one size query, one read of the
// upload's first 512 bytes (an open, a read and a close: an archive is told by its
// content), one existence test, one 147-byte append, one SYSOP.LOG line, one rename and
// one write of the caller's text; it also lists the upload directory once. The uploads
// are no archives. Targets: the run takes at most 1.5
// times the bare calls, and its time per file does not grow with the area's size.
// Both send the caller's text to a pty. The run is timed until the description pass
// begins, which has a benchmark of its own.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_door.h"
#include "board_process.h"
#include "platform/archive/archive_reader.h"
#include "platform/dos/dos.h"
#include "platform/fs/real_file_system.h"
#include "platform/process/program_end.h"
#include "records/file_list_record.h"
#include "records/user_record.h"
#include "upload/command_line.h"
#include "upload/file_uploads.h"

namespace fs = std::filesystem;

namespace {

using bench::Check;
using bench::NowMs;
using bench::WriteAll;
using bench::WriteFile;

constexpr int kUploads = 10000;
constexpr double kTargetRatio = 1.5;
// How much more the run's time per file may grow than the bare calls' between the two
// area sizes: the noise of these measurements.
constexpr double kTargetGrowth = 1.15;
constexpr int kRounds = 7;

// The board tree: root/upload with the uploads, root/files with the area and its
// database, root/users/USER.LST, root/logs with CALLERS.LOG and SYSOP.LOG.
void MakeTree(const std::string& root, int area_files, bool lower) {
  Check(mkdir(root.c_str(), 0755) == 0, "mkdir");
  bench::MakeBoard(root, kUploads, area_files, lower);
}

CommandLine LineFor(const std::string& root) {
  CommandLine line;
  line.params = {"",  root + "/upload/", root + "/files/", root + "/users/", "14400",
                 "1", "FILES.DAT",       "unused",         root + "/logs/"};
  return line;
}

// The host file system, noting where filing ends: the description pass opens the
// database a second time. That open is refused, which ends the run there, as the pass
// has its own benchmark.
class FilingEndFileSystem : public RealFileSystem {
 public:
  int Open(const std::string& path, FsOpen mode, int* handle) override {
    if (path.ends_with("/FILES.DAT") && ++database_opens == 2) {
      filing_end_ms = NowMs();
      return EACCES;
    }
    return RealFileSystem::Open(path, mode, handle);
  }
  // The area's directory is read once, whatever its size: the one cost that grows with it.
  int List(const std::string& dir, FsListing* listing) override {
    double start = NowMs();
    int error = RealFileSystem::List(dir, listing);
    if (dir.ends_with("/files")) area_list_ms += NowMs() - start;
    return error;
  }
  // With `shared`, every file is taken for one on a file system not known to be local,
  // so the writes are flushed under their locks: to measure what that costs.
  int Local(int handle, bool* local) override {
    int error = RealFileSystem::Local(handle, local);
    if (shared) *local = false;
    return error;
  }
  int database_opens = 0;
  double filing_end_ms = 0;
  double area_list_ms = 0;
  bool shared = false;
};

// The filing run in this process, as a node runs it: the caller's line a pty through the
// host driver, remote mode, the real clock; the local screen discarded. *list_ms: the
// part of it spent reading the area's directory.
double TimeRun(const std::string& root, double* list_ms = nullptr, bool shared = false) {
  BenchLine caller;
  caller.Drain();
  FilingEndFileSystem file_system;
  file_system.shared = shared;
  BenchDoor node(caller.path, file_system);
  CommandLine line = LineFor(root);
  Check(node.problem.empty(), "the caller's line");
  Dos& dos = node.dos;
  RealArchiveReader archives(file_system, node.clock);
  double start = NowMs();
  Check(dos.ChangeDir(root) == kDosOk, "ChangeDir");
  bool reached_the_pass = false;
  try {
    FileUploads(node.door, node.line_wait, archives, NameParameters(line));
  } catch (const RuntimeError& failure) {
    reached_the_pass = failure.error == kDosAccessDenied && file_system.filing_end_ms > 0;
  }
  Check(reached_the_pass, "the filing run did not reach the description pass");
  Check(dos.ChangeDir(fs::temp_directory_path().string()) == kDosOk, "ChangeDir");
  if (list_ms != nullptr) *list_ms = file_system.area_list_ms;
  return file_system.filing_end_ms - start;
}

// The bare system calls, in a process of their own; prints the milliseconds taken.
int BareMain(const std::string& root) {
  BenchLine caller_line;
  caller_line.Drain();
  int caller = caller_line.slave;
  double start = NowMs();
  bench::FileBare(root, caller, true);
  std::printf("%.3f\n", NowMs() - start);
  return 0;
}

double TimeBare(const std::string& root) {
  std::string command = "'";
  command += fs::read_symlink("/proc/self/exe").string();
  command += "' --bare '";
  command += root;
  command += "'";
  FILE* pipe = popen(command.c_str(), "r");
  Check(pipe != nullptr, "popen");
  double ms = -1;
  Check(std::fscanf(pipe, "%lf", &ms) == 1, "bare program");
  Check(pclose(pipe) == 0, "bare program");
  return ms;
}

// Puts a tree back as MakeTree left it, after a run or the bare calls filed its uploads.
void ResetTree(const std::string& root, int area_files, bool lower) {
  bench::ResetBoard(root, kUploads, area_files, lower);
}

struct Measure {
  int area_files = 0;
  std::string root;       // holds the tree "run" and its twin "bare"
  double run_ms = 1e300;  // the fastest of the rounds
  double bare_ms = 1e300;
  double list_ms = 0;  // the fastest run's reading of the area's directory
};

void Report(const Measure& m, bool lower) {
  std::printf("%d uploads (%s names) into an area of %d files and %d records, best of %d:\n",
              kUploads, lower ? "lower-case" : "upper-case", m.area_files, m.area_files, kRounds);
  std::printf("  filing run  %8.1f ms  %6.1f us per file, of which %.1f ms reading the area\n",
              m.run_ms, 1000 * m.run_ms / kUploads, m.list_ms);
  std::printf("  bare calls  %8.1f ms  %6.1f us per file\n", m.bare_ms,
              1000 * m.bare_ms / kUploads);
  std::printf("  ratio       %8.2f     (target %.1f or less)\n", m.run_ms / m.bare_ms,
              kTargetRatio);
}

// Measures the areas in the same rounds, one after the other, so that the machine's
// speed, which drifts over seconds, weighs on every area alike.
void MeasureAreas(std::vector<Measure>& areas, bool lower) {
  for (Measure& m : areas) {
    m.root = (fs::temp_directory_path() / "tamberlo-bench-XXXXXX").string();
    Check(mkdtemp(m.root.data()) != nullptr, "mkdtemp");
    MakeTree(m.root + "/run", m.area_files, lower);
    MakeTree(m.root + "/bare", m.area_files, lower);
  }
  // The trees just written reach the disk before anything is timed, so their writeback
  // does not compete with the runs.
  sync();
  for (int round = 0; round < kRounds; ++round) {
    for (Measure& m : areas) {
      if (round > 0) {
        ResetTree(m.root + "/run", m.area_files, lower);
        ResetTree(m.root + "/bare", m.area_files, lower);
        sync();
      }
      // Alternate which goes first, so neither always finds the caches the other left.
      if (round % 2 == 0) m.bare_ms = std::min(m.bare_ms, TimeBare(m.root + "/bare"));
      double list_ms = 0;
      double run_ms = TimeRun(m.root + "/run", &list_ms);
      if (run_ms < m.run_ms) {
        m.run_ms = run_ms;
        m.list_ms = list_ms;
      }
      if (round % 2 == 1) m.bare_ms = std::min(m.bare_ms, TimeBare(m.root + "/bare"));
    }
  }
  for (Measure& m : areas) {
    std::error_code ignored;
    fs::remove_all(m.root, ignored);
    Report(m, lower);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--bare") == 0) return BareMain(argv[2]);
  // For profiling: makes one tree (upload names in lower case with "lower") and stops;
  // files one tree's uploads.
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--tree") == 0) {
    MakeTree(argv[2], std::atoi(argv[3]), argc == 5 && std::strcmp(argv[4], "lower") == 0);
    return 0;
  }
  // With "shared", as on a file system not known to be local (every write flushed).
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--run") == 0) {
    std::printf("%.1f ms\n",
                TimeRun(argv[2], nullptr, argc == 4 && std::strcmp(argv[3], "shared") == 0));
    return 0;
  }
  bool ok = true;
  for (bool lower : {false, true}) {
    std::vector<Measure> areas(2);
    areas[0].area_files = 10000;
    areas[1].area_files = 100000;
    MeasureAreas(areas, lower);
    const Measure& small = areas[0];
    const Measure& large = areas[1];
    // The host's own calls take longer in a larger directory: the run's growth is judged
    // beside theirs.
    double growth = large.run_ms / small.run_ms;
    double bare_growth = large.bare_ms / small.bare_ms;
    std::printf(
        "time per file, area of 100,000 over area of 10,000: run %.2f, bare calls %.2f "
        "(target: the run grows no more than the bare calls, within %.2f)\n\n",
        growth, bare_growth, kTargetGrowth);
    ok = ok && small.run_ms / small.bare_ms <= kTargetRatio &&
         large.run_ms / large.bare_ms <= kTargetRatio && growth <= bare_growth * kTargetGrowth;
  }
  if (!ok) std::printf("a target was missed\n");
  return ok ? 0 : 1;
}
