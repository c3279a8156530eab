/*
 * Runs the program as a child process, plays the caller at the other end of its line, and collects
 * what it wrote and how it ended. The DoorProcess constructor makes the line, the outputs and the
 * environment and forks; after that, output is read and prompts are answered during calls of
 * Serve, one round at a time. Await, AwaitLockRequest, AwaitClockReadings and Wait loop around
 * Serve and share its deadline, so a program that hangs is killed in whichever of them the test is
 * waiting. The functions after DoorProcess set up a run on a BoardTree and compare the board
 * before and after it.
 */
#include "tests/support/e2e_run.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "base/ascii.h"

namespace e2e {

namespace {

// Makes every call of syscall at a file offset (its fourth argument) of at least offset
// (below 4 GiB) fail with EIO from now on, in this process and what it runs.
bool FailWithEio(long syscall, uint64_t offset) {
  // A BPF load takes 32 bits, so the 64-bit offset is compared in halves, the low one first in
  // memory on x86-64. The last two numbers of a jump are the instructions skipped when it holds
  // and when it does not. With offset 4096, a call at 4095 falls to ALLOW and one at 4096 to
  // ERRNO; one at 4 GiB has a high half of 1 and jumps straight to ERRNO. Another architecture or
  // another call goes to ALLOW.
  constexpr uint32_t kOffsetLow = offsetof(struct seccomp_data, args[3]);
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 7),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(syscall), 0, 5),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kOffsetLow + 4),  // the high half
      BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, 0, 2, 0),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kOffsetLow),
      BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, static_cast<uint32_t>(offset), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
                               filter};
  // An unprivileged process may install a filter only after giving up new privileges, and the
  // child may have changed to spec_.uid by now.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// One byte with room for one descriptor beside it, as SCM_RIGHTS passes it.
struct DescriptorMessage {
  // A stream socket carries control data only along with at least one byte of ordinary data.
  char byte = 0;
  struct iovec data = {&byte, 1};
  // The buffer is used as a cmsghdr and needs its alignment; CMSG_SPACE counts the header and
  // padding besides the int.
  alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  struct msghdr message {};
  DescriptorMessage() {
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
  }
  // A copy's message would still point into the members of the object it was copied from.
  DescriptorMessage(const DescriptorMessage&) = delete;
  DescriptorMessage& operator=(const DescriptorMessage&) = delete;
};

// Stops every fcntl(F_OFD_SETLK or F_OFD_SETLKW) of this process and what it runs
// before the kernel sees it, for the listener whose descriptor goes to the other end of
// socket; false when the filter or the sending failed.
bool HoldLockRequests(int socket) {
  // Either lock command jumps to USER_NOTIF: F_OFD_SETLKW skips the second comparison, F_OFD_SETLK
  // passes it. Other fcntl commands, other calls and other architectures reach ALLOW. The command
  // is an int, so loading the low half of args[1] is enough.
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 6),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fcntl, 0, 4),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[1])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_OFD_SETLKW, 1, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_OFD_SETLK, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
                               filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  // The listener's descriptor comes back from the seccomp call itself, through a flag that prctl
  // has no place for.
  const int listener = static_cast<int>(
      syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
  if (listener < 0) return false;
  DescriptorMessage carrier;
  struct msghdr& message = carrier.message;
  struct cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  memcpy(CMSG_DATA(header), &listener, sizeof(int));
  const bool sent = sendmsg(socket, &message, 0) == 1;
  // The message holds its own reference to the listener, so the program need not keep this one.
  close(listener);
  return sent;
}

// The descriptor HoldLockRequests sent, or -1 when none came.
int ReceiveListener(int socket) {
  DescriptorMessage carrier;
  struct msghdr& message = carrier.message;
  // A child that exits without sending gives the end of the stream, so recvmsg returns 0 and the
  // result is -1. The flag keeps the descriptor from passing to programs the test starts later.
  if (recvmsg(socket, &message, MSG_CMSG_CLOEXEC) != 1) return -1;
  struct cmsghdr* header = CMSG_FIRSTHDR(&message);
  if (header == nullptr || header->cmsg_type != SCM_RIGHTS) return -1;
  int fd = -1;
  memcpy(&fd, CMSG_DATA(header), sizeof(int));
  return fd;
}

// A clock file for libfaketime, replaced whole so that no reading sees a part of it.
void WriteClockFile(const fs::path& file, const std::string& time) {
  // The new file lies in the same directory, so the rename below replaces the old one in a single
  // step.
  const fs::path next = file.string() + ".next";
  {
    std::ofstream out(next, std::ios::trunc);
    out << time << "\n";
    // The flush is checked here because the stream's destructor would drop the error; the block
    // closes the file before it is renamed.
    if (!out.flush()) throw std::runtime_error("cannot write the clock file");
  }
  fs::rename(next, file);
}

constexpr const char* kPrompt = "Enter the description for ";
constexpr const char* kTelnetClient = "/usr/bin/telnet";

// The monotonic clock keeps deadlines unaffected by changes of the system time. 5 s and
// 250,000,000 ns give 5250.
int64_t NowMs() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The flags and control characters as decimal numbers, so that modes_before and modes_after
// compare as plain strings.
std::string TermiosText(int fd) {
  struct termios t {};
  if (tcgetattr(fd, &t) != 0) return "tcgetattr failed";
  std::string text;
  for (unsigned long flags : {t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag}) {
    text += std::to_string(flags);
    text += ' ';
  }
  for (cc_t c : t.c_cc) {
    text += std::to_string(c);
    text += ' ';
  }
  return text;
}

// Appends what fd has now; false once it has hung up or failed.
bool Drain(int fd, std::string& into) {
  char buffer[8192];
  // fd must be non-blocking: the loop reads until there is nothing left, which shows as EAGAIN.
  // After an EINTR the rest is left to the next call.
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    // A read of 0 is the end of a pipe or socket; a pty's master gives EIO instead once no slave
    // is open.
    return false;
  }
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Types bytes on the caller's non-blocking end of the line, waiting while it is full.
void TypeOnLine(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take a part of the bytes: if 4 of 10 went, the next one starts at byte 4.
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      struct pollfd p {
        fd, POLLOUT, 0
      };
      poll(&p, 1, 10);
    } else {
      return;  // the line is gone
    }
  }
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  // The -1 makes a second call harmless, and poll passes over a negative descriptor.
  fd = -1;
}

bool Holds(const std::vector<std::string>& names, const std::string& name) {
  // Both names go through UpperAscii, so an upload counts as found when it was filed under its
  // name in capitals.
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& n) { return UpperAscii(n) == UpperAscii(name); });
}

// A TCP socket listening on 127.0.0.1 at a port the system picks.
int ListenOnLoopback(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The port in address is still 0, which asks the system to pick one; getsockname then reads it
  // back. Once listen has returned, a connection can queue before anyone accepts it.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 1) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("cannot listen on the loopback");
  }
  port = ntohs(address.sin_port);
  return fd;
}

// Waits up to max_ms for the connection to a listening socket and takes it.
int AcceptWithin(int listener, int max_ms) {
  struct pollfd p {
    listener, POLLIN, 0
  };
  // A timeout and a failed poll both give -1.
  if (poll(&p, 1, max_ms) != 1) return -1;
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// The pointers lead into the strings themselves, so the vector must stay alive and unchanged until
// execve. The null at the end is what execve stops at.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

// Returns without waiting for the program to end. A child that cannot get as far as the program
// exits with a code telling the step that failed: 122 the lock filter, 123 the failing call, 124
// the memory limit, 125 the change of user, 126 the directory, 127 execve.
DoorProcess::DoorProcess(const RunSpec& spec) : spec_(spec) {
  // A caller's socket that the program closed must not end the test.
  signal(SIGPIPE, SIG_IGN);
  // line_slave_ is the program's end of the line; for a pty it stays open here too.
  std::string line_value;
  if (spec_.line == LineKind::kPty) {
    if (openpty(&line_, &line_slave_, nullptr, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty failed");
    }
    struct termios raw {};
    tcgetattr(line_slave_, &raw);
    // Raw mode passes the bytes through as they are, without echo or changes to line ends.
    cfmakeraw(&raw);
    tcsetattr(line_slave_, TCSANOW, &raw);
    char name[256];
    if (ttyname_r(line_slave_, name, sizeof name) != 0) throw std::runtime_error("no pty name");
    line_value = name;
    // The program opens the pty by name after it has become spec_.uid, so that user must own it.
    // The -1 leaves the group alone.
    if (spec_.uid >= 0 &&
        fchown(line_slave_, static_cast<uid_t>(spec_.uid), static_cast<gid_t>(-1)) != 0) {
      throw std::runtime_error("cannot hand the line over");
    }
  } else if (spec_.line == LineKind::kTelnetClient) {
    line_value = StartTelnetClient();
  } else if (spec_.line == LineKind::kTcp) {
    int port = 0;
    // Here the program is the one to connect: line_ stays closed until Serve accepts the
    // connection.
    listener_ = ListenOnLoopback(port);
    line_value = "tcp:127.0.0.1:" + std::to_string(port);
  } else {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) throw std::runtime_error("socketpair");
    line_ = pair[0];
    line_slave_ = pair[1];
    // The 3 is the descriptor to which the child moves line_slave_ below; for stdio the line
    // becomes descriptors 0 and 1.
    line_value = spec_.line == LineKind::kTelnet ? "telnet:3"
                 : spec_.line == LineKind::kFd   ? "fd:3"
                                                 : "stdio";
  }

  int out_write = -1;
  if (spec_.terminal) {
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&out_, &terminal_, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty failed");
    }
    out_write = terminal_;
    // Read before the fork, so the program cannot have changed the modes yet.
    result_.modes_before = TermiosText(terminal_);
  } else {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    out_ = fds[0];
    out_write = fds[1];
  }
  int err_fds[2];
  if (pipe(err_fds) != 0) throw std::runtime_error("pipe failed");
  err_ = err_fds[0];

  // Everything the child needs is made before the fork: the test process has threads.
  std::map<std::string, std::string> env = {
      {"PATH", "/usr/bin:/bin"},
      {"TZ", "UTC"},
      {"TERM", spec_.terminal ? "xterm" : "dumb"},
      {"FOSSIL_COM1", line_value},
      // Unless the test names its own: nothing scanned (the build writes this file).
      {"TAMBERLO_CONFIG", std::string(TAMBERLO_BIN_DIR) + "/e2e-tamberlo.ini"},
      // The sanitizer build's runtime must otherwise come first of the preloaded libraries.
      {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
  if (!spec_.faketime.empty()) {
    env["LD_PRELOAD"] = kFakeTime;
    env["FAKETIME_NO_CACHE"] = "1";
    if (spec_.faketime_file.empty()) {
      env["FAKETIME"] = spec_.faketime;
    } else {
      WriteClockFile(spec_.faketime_file, spec_.faketime);
      env["FAKETIME_TIMESTAMP_FILE"] = spec_.faketime_file.string();
      // libfaketime opens the file at every reading (FAKETIME_NO_CACHE): each open is a
      // reading the test can count.
      clock_reads_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      // The directory is watched and not the file: WriteClockFile puts a new file in place by
      // renaming, and a watch on the old one would not see the new one opened.
      if (clock_reads_ < 0 ||
          inotify_add_watch(clock_reads_, spec_.faketime_file.parent_path().c_str(), IN_OPEN) < 0)
        throw std::runtime_error("cannot watch the clock file");
    }
  }
  if (!spec_.kill_at.empty() || !spec_.fail_at.empty() || spec_.no_rename_noreplace) {
    std::string preload = std::string(TAMBERLO_BIN_DIR) + "/libtamberlo_kill_point.so";
    // This replaces the LD_PRELOAD set above, so libfaketime has to be named again, after the kill
    // point library.
    if (!spec_.faketime.empty()) preload += std::string(" ") + kFakeTime;
    env["LD_PRELOAD"] = preload;
    if (!spec_.kill_at.empty()) env["TAMBERLO_KILL_AT"] = spec_.kill_at;
    if (!spec_.fail_at.empty()) env["TAMBERLO_FAIL_AT"] = spec_.fail_at;
    if (spec_.no_rename_noreplace) env["TAMBERLO_NO_RENAME_NOREPLACE"] = "1";
  }
  // These come last, so a test's own value replaces any set above.
  for (const auto& [name, value] : spec_.env) env[name] = value;
  std::vector<std::string> env_strings;
  for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_strings{
      spec_.program.empty() ? std::string(TAMBERLO_BIN_DIR) + "/tamberlo" : spec_.program.string()};
  arg_strings.insert(arg_strings.end(), spec_.args.begin(), spec_.args.end());
  std::vector<char*> argv;
  for (std::string& a : arg_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string cwd = spec_.cwd.string();
  const bool stdio = spec_.line == LineKind::kStdio;
  const bool socket_line = spec_.line != LineKind::kPty && spec_.line != LineKind::kTcp;
  int listener_pair[2] = {-1, -1};
  if (!spec_.hold_locks_of.empty() &&
      socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, listener_pair) != 0)
    throw std::runtime_error("socketpair");

  // In a process with threads the child may hold copies of locks that nobody will release, so up
  // to execve it keeps to plain system calls on data made beforehand.
  pid_ = fork();
  if (pid_ == 0) {
    // First, before the descriptors are moved: the pair may sit where they go.
    if (!spec_.hold_locks_of.empty() && !HoldLockRequests(listener_pair[1])) _exit(122);
    if (spec_.terminal) {
      // Only the leader of a session without a terminal can take one as its controlling terminal,
      // so setsid comes first.
      setsid();
      ioctl(out_write, TIOCSCTTY, 0);
    }
    // Standard input is the line for stdio, otherwise the local terminal if there is one,
    // otherwise empty. Standard output is the line for stdio and else the terminal or the pipe.
    const int in = stdio ? line_slave_ : spec_.terminal ? out_write : open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(stdio ? line_slave_ : out_write, 1);
    dup2(err_fds[1], 2);
    int first_to_close = 3;
    if (socket_line && !stdio) {
      if (line_slave_ != 3) dup2(line_slave_, 3);
      first_to_close = 4;
    }
    // Inherited copies of the test's ends would keep a pipe or line open after the test closed its
    // own. The loop starts at 4 when the line sits at 3.
    for (int fd = first_to_close; fd < 1024; ++fd) close(fd);
    // The groups go first and the user last, since after setuid the process may no longer change
    // its groups. The number serves as both group and user.
    if (spec_.uid >= 0 &&
        (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(spec_.uid)) != 0 ||
         setuid(static_cast<uid_t>(spec_.uid)) != 0)) {
      _exit(125);
    }
    // An ignored signal stays ignored across execve, and the constructor has set SIGPIPE to be
    // ignored.
    signal(SIGPIPE, SIG_DFL);
    if (spec_.address_space_limit > 0) {
      // The soft and hard limits are equal, so an unprivileged program cannot raise its own.
      struct rlimit limit {
        spec_.address_space_limit, spec_.address_space_limit
      };
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(124);
    }
    if (spec_.failing_syscall >= 0 && !FailWithEio(spec_.failing_syscall, spec_.failing_offset))
      _exit(123);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (!spec_.hold_locks_of.empty()) {
    // This copy goes before the receiving: otherwise a child that exited without sending would
    // leave ReceiveListener waiting for ever.
    close(listener_pair[1]);
    lock_requests_ = ReceiveListener(listener_pair[0]);
    close(listener_pair[0]);
  }
  // The local terminal's slave stays open here until the end, to read its modes then.
  if (!spec_.terminal) close(out_write);
  // With this copy open, err_ would not reach its end when the program exits.
  close(err_fds[1]);
  // A socket's program end is closed here so that line_ shows when the program closes its own. A
  // pty's slave stays open, since with no slave open Drain would take the master for hung up
  // before the program had opened the line.
  if (socket_line) CloseIfOpen(line_slave_);
  if (line_ >= 0) SetNonBlocking(line_);
  SetNonBlocking(out_);
  SetNonBlocking(err_);
  // The time starts here, after a telnet client has connected.
  deadline_ms_ = NowMs() + spec_.timeout_ms;
}

// Puts the system's telnet client between the test and the program. The test types on line_, the
// master of the client's pty; the client speaks Telnet over a loopback connection, and the
// accepted end of that becomes line_slave_, which the child gets as descriptor 3.
std::string DoorProcess::StartTelnetClient() {
  int port = 0;
  const int listener = ListenOnLoopback(port);
  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  int slave = -1;
  if (openpty(&line_, &slave, nullptr, nullptr, &size) != 0) {
    close(listener);
    throw std::runtime_error("openpty failed");
  }
  std::vector<std::string> arg_strings{kTelnetClient, "-c", "127.0.0.1", std::to_string(port)};
  std::vector<std::string> env_strings{"PATH=/usr/bin:/bin", "TERM=dumb",
                                       "HOME=" + spec_.cwd.string()};
  std::vector<char*> argv = Pointers(arg_strings), envp = Pointers(env_strings);
  client_ = fork();
  if (client_ == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // With the test's copy closed, reading line_ ends when the client exits.
  close(slave);
  // The client's connection is the program's end of the line.
  line_slave_ = AcceptWithin(listener, spec_.timeout_ms);
  close(listener);
  if (line_slave_ < 0) throw std::runtime_error("the telnet client did not connect");
  return "telnet:3";
}

DoorProcess::~DoorProcess() {
  // An ended program has been reaped and its number may belong to another process, so the kill is
  // for one still running. The waitpid after it leaves no zombie.
  if (!ended_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (client_ > 0) {
    kill(client_, SIGKILL);
    waitpid(client_, nullptr, 0);
  }
  CloseIfOpen(listener_);
  CloseIfOpen(line_);
  CloseIfOpen(line_slave_);
  CloseIfOpen(out_);
  CloseIfOpen(err_);
  CloseIfOpen(terminal_);
  CloseIfOpen(lock_requests_);
  CloseIfOpen(clock_reads_);
}

// One round waits at most poll_ms for something to happen, takes in what there is, answers it and
// looks whether the program has ended. After the end it does nothing, so the loops around it may
// call it freely.
void DoorProcess::Serve() {
  if (ended_) return;
  int status = 0;
  if (NowMs() > deadline_ms_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    result_.hung = true;
    ended_ = true;
  } else {
    const bool flooding = !spec_.flood.empty() && line_ >= 0;
    // POLLOUT is asked for only when flooding, as a line with room would otherwise end each poll
    // at once. While one lock request is held, the listener is left out and further requests wait
    // in the kernel, because held_request_ has room for one.
    struct pollfd p[6] = {{line_, static_cast<short>(POLLIN | (flooding ? POLLOUT : 0)), 0},
                          {out_, POLLIN, 0},
                          {err_, POLLIN, 0},
                          {listener_, POLLIN, 0},
                          {held_request_ ? -1 : lock_requests_, POLLIN, 0},
                          {clock_reads_, POLLIN, 0}};
    poll(p, 6, spec_.poll_ms);
    if (p[5].revents & POLLIN) CountClockReadings();
    if (p[4].revents & POLLIN) TakeLockRequest();
    if (listener_ >= 0 && (p[3].revents & POLLIN)) {
      line_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      // One connection is taken; closing the listener refuses any later one.
      CloseIfOpen(listener_);
    }
    // The sizes before the reading tell whether this round brought anything for watch to see.
    const size_t line_before = result_.line.size(), out_before = result_.out.size();
    if (line_ >= 0 && !Drain(line_, result_.line)) CloseIfOpen(line_);
    if (out_ >= 0 && !Drain(out_, result_.out)) CloseIfOpen(out_);
    if (err_ >= 0 && !Drain(err_, result_.err)) CloseIfOpen(err_);
    // Before any answer goes out: a run answered may end at once, and a watch that looks
    // at the process then finds it gone.
    if (spec_.watch && (result_.line.size() != line_before || result_.out.size() != out_before)) {
      spec_.watch(pid_, result_.out, result_.line);
    }
    while (line_ >= 0 && spec_.describe) {
      // A prompt is answered once its "=>" has come. Until then the loop breaks off with
      // prompts_to_ unmoved, and a later round finds the same prompt again.
      const size_t at = result_.line.find(kPrompt, prompts_to_);
      if (at == std::string::npos) break;
      const size_t end = result_.line.find("=>", at);
      if (end == std::string::npos) break;
      std::string name = result_.line.substr(at + std::string(kPrompt).size());
      name = name.substr(0, name.find_first_of("\r\n"));
      if (std::optional<std::string> answer = spec_.describe(name))
        TypeOnLine(line_, *answer + "\r");
      // This moves on even when describe gave no answer, so such a prompt is passed over and not
      // asked about again.
      prompts_to_ = end + 2;
    }
    if (flooding && line_ >= 0 && (p[0].revents & POLLOUT)) {
      // The line is non-blocking and may take a part of the flood; the next round starts it from
      // the beginning.
      ssize_t ignored = write(line_, spec_.flood.data(), spec_.flood.size());
      (void)ignored;
    }
    if (spec_.tick) spec_.tick(pid_);
    // WNOHANG gives 0 while the program runs. Output written since the reading above is picked up
    // by Finish.
    ended_ = waitpid(pid_, &status, WNOHANG) == pid_;
  }
  if (ended_) Finish(status);
}

void DoorProcess::Finish(int status) {
  // What was still under way when it ended. The telnet client shows the last of the line
  // and closes its terminal once the connection is closed.
  while (client_ > 0 && line_ >= 0 && NowMs() <= deadline_ms_) {
    struct pollfd p {
      line_, POLLIN, 0
    };
    poll(&p, 1, spec_.poll_ms);
    if (!Drain(line_, result_.line)) CloseIfOpen(line_);
  }
  // What the program wrote before it ended can still be read from the descriptors.
  if (line_ >= 0) Drain(line_, result_.line);
  if (out_ >= 0) Drain(out_, result_.out);
  if (err_ >= 0) Drain(err_, result_.err);
  if (terminal_ >= 0) result_.modes_after = TermiosText(terminal_);
  // For a hung run the status shows the SIGKILL sent by Serve, so it is not reported as the
  // program's own end.
  if (!result_.hung) {
    if (WIFEXITED(status)) result_.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
  }
}

void DoorProcess::TakeLockRequest() {
  struct seccomp_notif request {};
  // Fails when the caller was killed before its request was fetched; nothing is held then.
  if (ioctl(lock_requests_, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) return;
  held_request_ = request.id;
  std::error_code error;
  // The first argument of fcntl is a descriptor of the stopped process, and its link under /proc
  // leads to the file.
  const fs::path file = fs::read_symlink(
      Cat("/proc/", std::to_string(request.pid), "/fd/", std::to_string(request.data.args[0])),
      error);
  // An unlock goes on at once: only a lock taken is held.
  struct flock lock {};
  struct iovec ours = {&lock, sizeof lock};
  // The third argument points into the program's memory, so the lock has to be copied from there.
  struct iovec theirs = {reinterpret_cast<void*>(request.data.args[2]), sizeof lock};
  const bool read = process_vm_readv(static_cast<pid_t>(request.pid), &ours, 1, &theirs, 1, 0) ==
                    static_cast<ssize_t>(sizeof lock);
  // A request stays held only if it takes a lock on hold_locks_of while the test still wants locks
  // held. equivalent compares the files and not their paths, and gives false on an error, so a
  // file that cannot be looked up is let go.
  if (let_locks_go_ || !read || lock.l_type == F_UNLCK ||
      !fs::equivalent(file, spec_.hold_locks_of, error)) {
    LetLockRequestGo();
  }
}

void DoorProcess::LetLockRequestGo() {
  if (!held_request_) return;
  struct seccomp_notif_resp response {};
  response.id = *held_request_;
  // With this flag the kernel carries out the call as the program made it: the test decides when
  // the lock is asked for, not how it turns out.
  response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
  ioctl(lock_requests_, SECCOMP_IOCTL_NOTIF_SEND, &response);  // fails only if it died
  // Clearing it puts the listener back into the poll of Serve.
  held_request_.reset();
}

// On true the program is stopped just before its lock and stays so until LetLockRequestGo or Wait.
// A request already held returns true at once, so let it go before awaiting the next.
bool DoorProcess::AwaitLockRequest() {
  while (!held_request_ && !ended_) Serve();
  return held_request_.has_value();
}

// Needs a run started with a faketime_file.
void DoorProcess::SetClock(const std::string& time) { WriteClockFile(spec_.faketime_file, time); }

void DoorProcess::CountClockReadings() {
  const std::string name = spec_.faketime_file.filename().string();
  alignas(inotify_event) char events[4096];
  ssize_t got;
  // The descriptor is non-blocking, so the loop ends when no events are left.
  while ((got = read(clock_reads_, events, sizeof events)) > 0) {
    for (char* at = events; at < events + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      // Events name files of the whole directory. Opening the ".next" file that WriteClockFile
      // writes is one of them and does not count.
      if (event->len > 0 && name == event->name) ++clock_readings_;
      // An event is followed by len bytes of name, so the step is the header and that length.
      at += sizeof(inotify_event) + event->len;
    }
  }
}

bool DoorProcess::AwaitClockReadings(int readings) {
  CountClockReadings();  // the opens made so far
  clock_readings_ = 0;
  while (!ended_ && clock_readings_ < readings) Serve();
  // False means the program ended, even if it made its last readings on the way.
  return !ended_;
}

bool DoorProcess::StepClock(const std::string& time, int readings) {
  SetClock(time);
  // Every open counted from here on came after the file was replaced.
  return AwaitClockReadings(readings);
}

bool DoorProcess::Await(const std::string& text) {
  for (;;) {
    // The search starts after the previous match, so two calls with the same text find two
    // occurrences. Text that came in before the call counts as well.
    const size_t at = result_.line.find(text, awaited_to_);
    if (at != std::string::npos) {
      awaited_to_ = at + text.size();
      return true;
    }
    // Checked after the search, so what Finish read at the very end is still searched once.
    if (ended_) return false;
    Serve();
  }
}

void DoorProcess::Type(const std::string& bytes) {
  // Without an open line, as for kTcp before the program has connected, the bytes are dropped.
  if (line_ >= 0) TypeOnLine(line_, bytes);
}

void DoorProcess::Hangup() {
  // A program that has not connected yet is refused from here on; one that has sees its line
  // close.
  CloseIfOpen(listener_);
  CloseIfOpen(line_);
  CloseIfOpen(line_slave_);
}

void DoorProcess::Signal(int signal_number) {
  if (!ended_) kill(pid_, signal_number);
}

const RunResult& DoorProcess::Wait() {
  // Set before the held request goes, so that later ones pass too; a lock held during the wait
  // would stop the program until the deadline.
  let_locks_go_ = true;
  LetLockRequestGo();
  while (!ended_) Serve();
  return result_;
}

// The result is copied out before the temporary DoorProcess, which owns it, is destroyed.
RunResult Run(const RunSpec& spec) { return DoorProcess(spec).Wait(); }

std::vector<std::string> Parameters(const CommandLine& line) {
  // Element 0 is skipped because the constructor puts the program's path in its place.
  return {line.params.begin() + 1, line.params.end()};
}

// The answer depends on the name alone, so a check can work out the description a record must
// have.
std::string AnswerFor(const std::string& name) { return "About " + name; }

RunSpec BoardRun(const BoardTree& board) {
  RunSpec spec;
  spec.args = Parameters(board.Line());
  spec.cwd = board.root;
  spec.describe = AnswerFor;
  return spec;
}

FileListRecord RecordAt(const std::string& database, size_t n) {
  std::string bytes = database.substr(n * kFileListRecordSize, kFileListRecordSize);
  // n counts from 0. A part of a record at the end is filled up with zeros, so decoding does not
  // read past the string.
  bytes.resize(kFileListRecordSize, '\0');
  return DecodeFileListRecord(reinterpret_cast<const uint8_t*>(bytes.data()));
}

std::vector<std::string> RecordNames(const BoardTree& board) {
  std::vector<std::string> names;
  for (const FileListRecord& record : board.ReadDatabase()) names.push_back(record.FileName.str());
  return names;
}

std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no particular order; sorting lets two lists be compared.
  std::sort(names.begin(), names.end());
  return names;
}

Snapshot Take(const BoardTree& board) {
  return {FilesIn(board.upload), FilesIn(board.files), ReadFileBytes(board.Database())};
}

// before must come from Take ahead of the run. The checks allow for a run cut off midway: an
// upload may be in either directory, but what reached the area must be recorded.
void ExpectNothingLost(const BoardTree& board, const Snapshot& before) {
  Snapshot after = Take(board);
  for (const std::string& name : before.uploads) {
    EXPECT_TRUE(Holds(after.uploads, name) || Holds(after.area, name)) << name << " was lost";
  }
  const std::string& database = after.database;
  // A database the run left alone may end in a part of a record, as it did before.
  if (database != before.database) {
    EXPECT_EQ(database.size() % kFileListRecordSize, 0u) << "the database holds a part of a record";
  }
  std::vector<std::string> recorded = RecordNames(board);
  for (const std::string& name : after.area) {
    // Files that were in the area before may lack a record; newcomers may not.
    if (Holds(before.area, name)) continue;
    EXPECT_TRUE(Holds(recorded, name)) << name << " was moved into the area without a record";
  }
  // Rounded down to whole records: two and a half count as two.
  size_t whole_before = before.database.size() / kFileListRecordSize * kFileListRecordSize;
  // An ASSERT, since the comparison below needs that many bytes.
  ASSERT_GE(database.size(), whole_before) << "records were lost";
  for (size_t at = 0; at < whole_before; at += kFileListRecordSize) {
    std::string was = before.database.substr(at, kFileListRecordSize),
                is = database.substr(at, kFileListRecordSize);
    // Bytes 13 to 91 are blanked on both sides, so a run may change them in an old record; the
    // other bytes must stay the same.
    was.replace(13, 79, 79, '\0');
    is.replace(13, 79, 79, '\0');
    EXPECT_EQ(was, is) << "record " << at / kFileListRecordSize << " changed";
  }
}

}  // namespace e2e
