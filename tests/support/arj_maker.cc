/*
 * Packs test members with the installed arj program, since the archive has to come from a real ARJ
 * packer, and provides data and damage for such archives. MakeArj writes the members to a
 * temporary directory, runs arj there and reads the result back. Callers can ask first whether the
 * tools are installed.
 */
#include "tests/support/arj_maker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/process/process_runner.h"
#include "tests/fakes/fake_clock.h"
#include "tests/support/board_tree.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

bool ArjToolsInstalled() {
  for (const char* program : {"/usr/bin/arj", "/usr/bin/lsar", "/usr/bin/unar"})
    if (access(program, X_OK) != 0) return false;
  return true;
}

std::string MakeArj(const std::vector<TestMember>& members,
                    const std::vector<std::string>& options) {
  TempDir dir;
  ProcessRequest make{"/usr/bin/arj", {"a", "-y"}, dir.path.string(), false, {}};
  make.args.insert(make.args.end(), options.begin(), options.end());
  make.args.push_back("OUT.ARJ");
  for (const TestMember& member : members) {
    const fs::path path = dir.path / member.path;
    fs::create_directories(path.parent_path());
    WriteFileBytes(path, member.data);
    // Dated as the archive maker dates its members, so an archive's age is known.
    const timespec times[2] = {{kArjMemberTime, 0}, {kArjMemberTime, 0}};
    // Done after the write, which would otherwise set the file's time to now.
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    make.args.push_back(member.path);
  }
  FakeClock clock;  // stands still: arj runs to its end
  RealProcessRunner runner(clock);
  const ProcessResult made = runner.Run(make);
  // A failed run gives an empty string instead of an exception.
  if (made.end != ProcessEnd::kExited || made.exit_code != 0) return {};
  return ReadFileBytes(dir.path / "OUT.ARJ");
}

std::string UnpackableBytes(size_t size, uint32_t seed) {
  std::string bytes;
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245 + 12345;
    // The top byte is taken because the low bits of such a generator repeat after short cycles.
    bytes += static_cast<char>(seed >> 24);
  }
  return bytes;
}

std::string FlipStoredByte(std::string archive, const std::string& data) {
  // Finds the member by its first 64 bytes, so the data must be stored uncompressed; otherwise the
  // result is empty.
  const size_t at = archive.find(data.substr(0, 64));
  if (at == std::string::npos) return {};
  archive[at + data.size() / 2] = static_cast<char>(archive[at + data.size() / 2] ^ 0x55);
  return archive;
}
