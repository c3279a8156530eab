/*
 * Runs the built door as a child process and plays the test's side of its line. A run goes through
 * Start, then ReadUntil and WriteAll in turn for the dialogue, then ReadUntilExit, which polls the
 * door while it drains the line, and last Wait for the exit code. Reads work in short polls
 * against a deadline, so a silent door ends a read with what has come so far. A pid_ above zero
 * means a child that is still to be reaped.
 */
#include "tests/e2e_support.h"

#include <sys/socket.h>

namespace e2e {

SocketLine::SocketLine() {
  int pair[2];
  // On failure both ends keep -1, which the destructor skips.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
  door = pair[0];
  caller = pair[1];
}

DoorProcess::~DoorProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (keyboard_ >= 0) close(keyboard_);
}

void DoorProcess::Start(const DoorOptions& options) {
  stdout_path_ = options.directory + "/door.stdout";
  stderr_path_ = options.directory + "/door.stderr";
  int keyboard[2];
  if (pipe2(keyboard, O_CLOEXEC) != 0) return;
  keyboard_ = keyboard[1];
  std::vector<std::string> args = {std::string(TAMBERLO_BIN_DIR) + "/tamberlo"};
  args.insert(args.end(), options.parameters.begin(), options.parameters.end());
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TZ=UTC", "TERM=dumb",
                                  "ASAN_OPTIONS=verify_asan_link_order=0"};
  if (!options.fake_time.empty()) {
    env.push_back(std::string("LD_PRELOAD=") + kFakeTime);
    env.push_back("FAKETIME=" + options.fake_time);
  }
  for (const auto& [name, value] : options.environment) env.push_back(name + "=" + value);
  // These pointers lead into the strings of args and env, so neither vector may change from here
  // to execve.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_ = fork();
  // The parent returns here, also when fork failed: pid_ is then -1 and Exited answers true at
  // once.
  if (pid_ != 0) {
    close(keyboard[0]);
    return;
  }
  const int out = open(stdout_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(keyboard[0], 0);
  dup2(out, 1);
  dup2(err, 2);
  // Sources first moved out of the way, so a target never overwrites a later source.
  std::map<int, int> moved;
  for (const auto& [target, source] : options.descriptors) moved[target] = dup(source);
  for (const auto& [target, source] : moved) dup2(source, target);
  // Drops the moved copies and what the test had open below 1024; the door keeps 0 to 2 and the
  // descriptors asked for.
  for (int fd = 3; fd < 1024; ++fd)
    if (!options.descriptors.count(fd)) close(fd);
  if (chdir(options.directory.c_str()) != 0) _exit(120);
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

bool DoorProcess::Exited() {
  if (pid_ <= 0) return true;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  // A death by signal is reported as 128 plus its number, so SIGABRT (6) gives 134.
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Marks the child as reaped; a later Wait then returns the stored code without calling waitpid
  // again.
  pid_ = -1;
  return true;
}

int DoorProcess::Wait(int timeout_ms) {
  for (const int64_t deadline = NowMs() + timeout_ms; NowMs() < deadline; usleep(5000))
    if (Exited()) return exit_code_;
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  return -1;
}

namespace {

// Takes what fd has within max_ms; true when it got bytes. A pty master polls as hung up
// while no one holds its slave (before the door opens it, and after): no spinning then.
bool ReadSome(int fd, std::string& got, int max_ms) {
  struct pollfd p {
    fd, POLLIN, 0
  };
  if (poll(&p, 1, max_ms) <= 0) return false;
  char buffer[4096];
  const ssize_t n = (p.revents & POLLIN) ? read(fd, buffer, sizeof buffer) : -1;
  if (n > 0) {
    got.append(buffer, static_cast<size_t>(n));
    return true;
  }
  if (max_ms > 0) usleep(5000);
  return false;
}

}  // namespace

std::string ReadUntil(int fd, const std::string& until, int timeout_ms) {
  std::string got;
  for (const int64_t deadline = NowMs() + timeout_ms; NowMs() < deadline;) {
    // Matches only at the end of what has arrived, so until must be the last text sent before the
    // far side falls silent.
    if (got.size() >= until.size() &&
        got.compare(got.size() - until.size(), until.size(), until) == 0)
      return got;
    ReadSome(fd, got, 50);
  }
  return got;
}

std::string ReadUntilExit(int fd, DoorProcess& door, int timeout_ms) {
  std::string got;
  for (const int64_t deadline = NowMs() + timeout_ms; NowMs() < deadline;) {
    // Asked before the read: once the exit is known, nothing more is coming from the door, and the
    // reads below empty the line.
    const bool exited = door.Exited();
    ReadSome(fd, got, 20);
    if (exited) {
      while (ReadSome(fd, got, 0)) {
      }
      break;
    }
  }
  return got;
}

void WriteAll(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write is repeated and a short one continued; other failures end the call
    // silently.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace e2e
