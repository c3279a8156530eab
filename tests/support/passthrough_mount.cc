#include "tests/support/passthrough_mount.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kBindfs = "/usr/bin/bindfs";
constexpr const char* kFusermount = "/usr/bin/fusermount3";

// Runs the program to its end; its exit code (-1 when it could not run or was killed),
// with what it wrote to standard error.
int RunProgram(std::vector<std::string> args, std::string* err) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  // bindfs leaves its daemon behind with the pipe closed; reading ends when it forks off.
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (err != nullptr) err->append(buffer, static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::vector<std::string> PassthroughMount::NetworkOptions() {
  return {"--enable-lock-forwarding", "--multithreaded", "-o",
          "attr_timeout=30,entry_timeout=30,negative_timeout=0"};
}

PassthroughMount::PassthroughMount(const fs::path& backing,
                                   const std::vector<std::string>& options) {
  if (access(kBindfs, X_OK) != 0 || access(kFusermount, X_OK) != 0) {
    why_not_ = "bindfs and fusermount3 are not installed (scripts/setup installs them)";
    return;
  }
  int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fuse < 0) {
    why_not_ = std::string("FUSE mounts are not allowed here: /dev/fuse: ") + std::strerror(errno);
    return;
  }
  close(fuse);
  std::string pattern = (fs::temp_directory_path() / "tamberlo-mount-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // The daemon goes into the background once the mount is there.
  std::vector<std::string> args = {kBindfs, "--no-allow-other"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(backing.string());
  args.push_back(path_.string());
  std::string err;
  if (RunProgram(args, &err) != 0) {
    why_not_ = "FUSE mounts are not allowed here: bindfs: " + err;
    std::error_code ignored;
    fs::remove(path_, ignored);
    return;
  }
  mounted_ = true;
}

PassthroughMount::~PassthroughMount() {
  if (mounted_ && RunProgram({kFusermount, "-u", path_.string()}, nullptr) != 0) {
    // Still in use: detached now, gone when its last user lets go.
    RunProgram({kFusermount, "-u", "-z", path_.string()}, nullptr);
  }
  if (!path_.empty()) {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
}
