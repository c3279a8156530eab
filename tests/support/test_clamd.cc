/*
 * Starts a private clamd and finds out whether it answers. Start() writes the signature database
 * and the configuration, binds the listening socket, forks clamd with that socket as descriptor 3,
 * then waits for PONG or for the process to end. A step that fails returns its reason, which the
 * constructor keeps in why_; the empty text means ready. The destructor ends the process that pid_
 * names.
 */
#include "tests/support/test_clamd.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "tests/support/board_tree.h"

const char kEicar[] = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

namespace {

namespace fs = std::filesystem;

constexpr const char* kClamd = "/usr/sbin/clamd";
constexpr const char* kSigtool = "/usr/bin/sigtool";

// Runs argv in dir with standard output to out; its exit status, -1 when not run.
int RunTo(const std::vector<std::string>& words, const fs::path& dir, const fs::path& out) {
  std::vector<char*> argv;
  // argv points into these copies, so they must not change after the loop. Both are built before
  // fork, so the child has nothing to allocate.
  std::vector<std::string> copy = words;
  for (std::string& word : copy) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Opened before chdir, so a relative out is taken from the caller's directory.
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_RDWR);
    if (fd < 0 || null < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(fd, 1);
    dup2(null, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  // A program that cannot be started gives 127; one ended by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// "LISTEN_PID=" and the process's own number, made without allocating (after fork).
void ListenPid(char* text) {
  std::strcpy(text, "LISTEN_PID=");
  char digits[24];
  int count = 0;
  // The digits come lowest first and are copied out in reverse: 1234 is held as 4, 3, 2, 1.
  for (long pid = getpid(); pid > 0; pid /= 10) digits[count++] = static_cast<char>('0' + pid % 10);
  char* at = text + std::strlen(text);
  while (count > 0) *at++ = digits[--count];
  *at = '\0';
}

}  // namespace

TestClamd::TestClamd() { why_ = Start(); }

TestClamd::~TestClamd() {
  // Without a process pid_ is -1, and kill(-1) would signal far more than clamd. dir_ is removed
  // after this body, once clamd is gone.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::string TestClamd::Start() {
  if (access(kClamd, X_OK) != 0) return "clamd is not installed (Debian clamav-daemon)";
  if (access(kSigtool, X_OK) != 0) return "sigtool is not installed (Debian clamav)";
  const fs::path dir = dir_.path;
  WriteFileBytes(dir / "eicar.com", kEicar);
  fs::create_directory(dir / "db");
  // Run in dir with a bare file name, because sigtool puts the name it is given into the
  // signature.
  if (RunTo({kSigtool, "--md5", "eicar.com"}, dir, dir / "db" / "test.hdb") != 0)
    return "sigtool --md5 failed";
  fs::create_directory(dir / "tmp");
  std::ofstream(config()) << "LocalSocket " << socket().string() << "\n"
                          << "DatabaseDirectory " << (dir / "db").string() << "\n"
                          << "TemporaryDirectory " << (dir / "tmp").string() << "\n"
                          << "LogFile " << (dir / "clamd.log").string() << "\n"
                          << "Foreground yes\n"
                          << "SelfCheck 0\n";

  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socket().string();
  if (listener < 0 || path.size() >= sizeof address.sun_path) return "no socket for clamd";
  std::memcpy(address.sun_path, path.data(), path.size());
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 64) != 0) {
    close(listener);
    return "the socket for clamd could not listen";
  }
  std::string config_path = config().string();
  char listen_pid[40];
  pid_ = fork();
  if (pid_ == 0) {
    // The listening socket as the first passed descriptor, 3.
    if (dup2(listener, 3) != 3) _exit(127);
    // When listener is already 3, dup2 leaves close-on-exec set, and clamd would start without its
    // socket.
    fcntl(3, F_SETFD, 0);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // Made in the child because it must hold the child's own number, which execve keeps.
    ListenPid(listen_pid);
    char listen_fds[] = "LISTEN_FDS=1";
    char* env[] = {listen_fds, listen_pid, nullptr};
    char name[] = "clamd";
    char dash_c[] = "-c";
    char* argv[] = {name, dash_c, config_path.data(), nullptr};
    execve(kClamd, argv, env);
    _exit(127);
  }
  // clamd now holds the only copy, so its end also hangs up a queued connection.
  close(listener);
  if (pid_ < 0) return "fork failed";

  // PING, queued at once, answered once clamd has loaded its database; or clamd ends.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  const int ping = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::string answer;
  // Six bytes: a command in the z form ends with a NUL, here the literal's own, and so does the
  // reply.
  if (ping >= 0 && connect(ping, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      write(ping, "zPING", 6) == 6) {
    for (;;) {
      pollfd looks[2] = {{ping, POLLIN, 0}, {pidfd, POLLIN, 0}};
      if (poll(looks, pidfd >= 0 ? 2 : 1, -1) < 0) break;
      // The reply is looked at first, so a PONG sent just before clamd ended still counts.
      if (looks[0].revents != 0) {
        char block[64];
        const ssize_t got = read(ping, block, sizeof block);
        if (got <= 0) break;
        answer.append(block, static_cast<size_t>(got));
        if (answer.find('\0') != std::string::npos) break;
      } else if (looks[1].revents != 0) {
        break;
      }
    }
  }
  if (ping >= 0) close(ping);
  if (pidfd >= 0) close(pidfd);
  if (answer.starts_with("PONG")) return {};
  std::string log = ReadFileBytes(dir / "clamd.log");
  if (log.size() > 400) log = log.substr(log.size() - 400);
  return "clamd did not answer PING: " + log;
}
