// fork and exec with the limits set in the child; the parent reads the output and waits
// on a pidfd (or in short slices) and kills the process group at the time limit.
#include "platform/process/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/process/clock.h"

namespace {

// The whole environment a program gets.
constexpr const char* kEnvironment[] = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "HOME=/nonexistent",
                                        nullptr};

// Longest real wait between two looks at the clock.
constexpr int kSliceMs = 100;

void SetLimit(int resource, uint64_t value) {
  const rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
  setrlimit(resource, &limit);
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void StartChild(const ProcessRequest& request, char* const* argv, int output) {
  setpgid(0, 0);
  const int null = open("/dev/null", O_RDWR);
  if (null < 0 || chdir(request.directory.c_str()) != 0) _exit(127);
  dup2(null, 0);
  dup2(output >= 0 ? output : null, 1);
  dup2(null, 2);
  SetLimit(RLIMIT_FSIZE, request.limits.file_bytes);
  SetLimit(RLIMIT_AS, request.limits.address_bytes);
  SetLimit(RLIMIT_CPU, static_cast<uint64_t>(std::max<int64_t>(request.limits.cpu_seconds, 1)));
  SetLimit(RLIMIT_CORE, 0);
  signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(request.program.c_str(), argv, const_cast<char* const*>(kEnvironment));
  _exit(127);
}

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

void Close(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Reads what is there; false at the end of the output or past the cap.
bool Drain(int fd, const ProcessRequest& request, ProcessResult& result, bool* cut) {
  char block[16 * 1024];
  const ssize_t got = read(fd, block, sizeof block);
  if (got < 0) return errno == EINTR || errno == EAGAIN;
  if (got == 0) return false;
  const size_t room = request.limits.output_bytes - result.output.size();
  if (static_cast<size_t>(got) > room) {
    result.output.append(block, room);
    *cut = true;
    return false;
  }
  result.output.append(block, static_cast<size_t>(got));
  return true;
}

}  // namespace

bool RealProcessRunner::Runnable(const std::string& program) {
  return !program.empty() && program.front() == '/' && access(program.c_str(), X_OK) == 0;
}

ProcessResult RealProcessRunner::Run(const ProcessRequest& request) {
  ProcessResult result;
  if (!Runnable(request.program)) return result;
  std::vector<std::string> words;
  words.push_back(request.program);
  words.insert(words.end(), request.args.begin(), request.args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int pipe_ends[2] = {-1, -1};
  if (request.capture_output && pipe2(pipe_ends, O_CLOEXEC) != 0) return result;
  const int64_t deadline = clock_.MonotonicMs() + request.limits.milliseconds;
  const pid_t pid = fork();
  if (pid == 0) StartChild(request, argv.data(), pipe_ends[1]);
  Close(pipe_ends[1]);
  int output = pipe_ends[0];
  if (pid < 0) {
    Close(output);
    return result;
  }
  setpgid(pid, pid);  // as the child does, so that the group exists before a kill
  int pidfd = OpenPidFd(pid);
  bool exited = false;
  bool cut = false;
  bool late = false;
  bool woken = false;
  int status = 0;
  while (!exited || output >= 0) {
    if (!exited) {
      const pid_t done = waitpid(pid, &status, WNOHANG);
      exited = done == pid || (done < 0 && errno != EINTR);
      // A child that cannot be waited for has no status to trust.
      if (done < 0 && exited) status = W_EXITCODE(127, 0);
    }
    if (cut || woken || clock_.MonotonicMs() >= deadline) {
      late = !cut && !woken;
      break;
    }
    if (exited && output < 0) break;
    pollfd looks[3];
    nfds_t count = 0;
    if (output >= 0) looks[count++] = {output, POLLIN, 0};
    if (!exited && pidfd >= 0) looks[count++] = {pidfd, POLLIN, 0};
    const nfds_t wake_at = count;
    if (request.wake_fd >= 0) looks[count++] = {request.wake_fd, POLLIN, 0};
    const int64_t left = deadline - clock_.MonotonicMs();
    const int wait_ms = static_cast<int>(std::clamp<int64_t>(left, 0, kSliceMs));
    // Without a pidfd the child's end is seen in slices.
    const int ready = poll(looks, count, exited || pidfd >= 0 ? wait_ms : std::min(wait_ms, 10));
    if (ready > 0 && output >= 0 && looks[0].revents != 0 && !Drain(output, request, result, &cut))
      Close(output);
    woken = ready > 0 && request.wake_fd >= 0 && looks[wake_at].revents != 0;
  }
  if (late || cut || woken || !exited) {
    kill(-pid, SIGKILL);
    if (!exited) waitpid(pid, &status, 0);
  }
  Close(output);
  Close(pidfd);
  if (woken) {
    result.end = ProcessEnd::kStopped;
  } else if (cut) {
    result.end = ProcessEnd::kOutputCut;
  } else if (late) {
    result.end = ProcessEnd::kTimedOut;
  } else if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
    result.end = result.exit_code == 127 ? ProcessEnd::kNotStarted : ProcessEnd::kExited;
  } else {
    result.end = ProcessEnd::kSignalled;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  return result;
}
