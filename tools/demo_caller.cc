// demo-caller: the far end of a caller's line for the demo. Starts the door with its
// caller's line on a new pty (FOSSIL_COM1 names the pty) and plays the caller: shows
// what the caller's terminal receives and types an answer at each description prompt.
// With --interactive the person at the keyboard is the caller instead: keys go to the
// line as typed and what the line sends is shown; Ctrl-] hangs up.
//
//   demo-caller [--interactive] [--answer NAME=TEXT]... [--delay-ms N]
//               [--local-screen FILE] -- PROGRAM [ARGUMENTS...]
//
// The door's own standard output and error (the node's local screen) go to FILE, or
// nowhere. The exit code is the door's.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kPrompt = "Enter the description for ";
constexpr char kHangUpKey = 0x1D;  // Ctrl-]

struct Options {
  bool interactive = false;
  std::map<std::string, std::string> answers;
  int delay_ms = 40;
  std::string local_screen = "/dev/null";
  std::vector<std::string> program;
};

[[noreturn]] void Usage() {
  std::fputs(
      "usage: demo-caller [--interactive] [--answer NAME=TEXT]... [--delay-ms N]\n"
      "                   [--local-screen FILE] -- PROGRAM [ARGUMENTS...]\n",
      stderr);
  std::exit(2);
}

Options ReadOptions(int argc, char** argv) {
  Options options;
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--interactive") {
      options.interactive = true;
    } else if (arg == "--answer" && i + 1 < argc) {
      std::string pair = argv[++i];
      size_t equals = pair.find('=');
      if (equals == std::string::npos) Usage();
      options.answers[pair.substr(0, equals)] = pair.substr(equals + 1);
    } else if (arg == "--delay-ms" && i + 1 < argc) {
      options.delay_ms = std::atoi(argv[++i]);
    } else if (arg == "--local-screen" && i + 1 < argc) {
      options.local_screen = argv[++i];
    } else {
      Usage();
    }
  }
  for (; i < argc; ++i) options.program.push_back(argv[i]);
  if (options.program.empty()) Usage();
  return options;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 10);
      continue;
    }
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// The keyboard's terminal in raw mode while the person types for the caller.
struct RawKeyboard {
  bool raw = false;
  termios saved{};
  void Enter() {
    if (!isatty(0) || tcgetattr(0, &saved) != 0) return;
    termios t = saved;
    cfmakeraw(&t);
    raw = tcsetattr(0, TCSANOW, &t) == 0;
  }
  void Leave() {
    if (raw) tcsetattr(0, TCSANOW, &saved);
    raw = false;
  }
};

pid_t StartDoor(const Options& options, const std::string& line_path) {
  std::vector<std::string> env_strings = {"FOSSIL_COM1=" + line_path};
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "FOSSIL_COM1=", 12) != 0) env_strings.push_back(*e);
  }
  std::vector<char*> envp;
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_strings = options.program;
  std::vector<char*> argv;
  for (std::string& a : arg_strings) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid != 0) return pid;
  int in = open("/dev/null", O_RDONLY);
  int out = open(options.local_screen.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) _exit(126);
  dup2(in, 0);
  dup2(out, 1);
  dup2(out, 2);
  setsid();  // away from the demo's terminal: the door's keyboard is nobody's
  for (int fd = 3; fd < 1024; ++fd) close(fd);
  execve(argv[0], argv.data(), envp.data());
  std::perror(argv[0]);
  _exit(127);
}

// What the caller's terminal shows; a bell as ^G when a program plays the caller.
std::string Shown(std::string_view received, bool interactive) {
  if (interactive) return std::string(received);
  std::string shown;
  for (char c : received) {
    if (c == '\a') {
      shown += "^G";
    } else if (c != '\r') {
      shown += c;
    }
  }
  return shown;
}

std::string AnswerFor(const Options& options, const std::string& name) {
  auto found = options.answers.find(name);
  return found != options.answers.end() ? found->second : "A file called " + name;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = ReadOptions(argc, argv);
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    std::perror("openpty");
    return 1;
  }
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  char name[256];
  if (ttyname_r(slave, name, sizeof name) != 0) {
    std::perror("ttyname");
    return 1;
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  signal(SIGPIPE, SIG_IGN);

  pid_t door = StartDoor(options, name);
  if (door < 0) {
    std::perror("fork");
    return 1;
  }
  // The slave stays open here, so the master reads nothing rather than failing until the
  // door has opened the line.
  RawKeyboard keyboard;
  if (options.interactive) {
    keyboard.Enter();
    std::printf(
        "[You are the caller on %s. Ctrl-] hangs up; three minutes without a key end the "
        "call.]\r\n",
        name);
    std::fflush(stdout);
  }

  std::string received;     // since the last prompt answered
  std::deque<char> typing;  // the answer still to type
  auto next_key = std::chrono::steady_clock::now();
  int status = 0;
  bool line_open = true;
  for (;;) {
    if (waitpid(door, &status, WNOHANG) == door) break;
    pollfd p[2] = {{master, POLLIN, 0}, {0, POLLIN, 0}};
    int count = options.interactive && line_open ? 2 : 1;
    poll(p, static_cast<nfds_t>(count), typing.empty() ? 20 : options.delay_ms);
    char buffer[4096];
    for (ssize_t n; line_open && (n = read(master, buffer, sizeof buffer)) > 0;) {
      std::string_view got(buffer, static_cast<size_t>(n));
      WriteAll(1, Shown(got, options.interactive));
      received.append(got);
    }
    if (options.interactive && line_open && (p[1].revents & POLLIN)) {
      ssize_t n = read(0, buffer, sizeof buffer);
      if (n <= 0) continue;
      std::string_view keys(buffer, static_cast<size_t>(n));
      if (keys.find(kHangUpKey) != std::string_view::npos) {
        std::printf("\r\n[The caller hangs up.]\r\n");
        std::fflush(stdout);
        close(master);
        line_open = false;
        continue;
      }
      WriteAll(master, keys);
      continue;
    }
    if (options.interactive || !line_open) continue;
    // A program plays the caller: at each prompt's "=>", the answer, key by key.
    size_t prompt = received.rfind(kPrompt);
    if (typing.empty() && prompt != std::string::npos && received.ends_with("=>")) {
      std::string file = received.substr(prompt + kPrompt.size());
      file = file.substr(0, file.find_first_of("\r\n"));
      for (char c : AnswerFor(options, file) + "\r") typing.push_back(c);
      received.clear();
      next_key = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.delay_ms);
    }
    if (!typing.empty() && std::chrono::steady_clock::now() >= next_key) {
      WriteAll(master, std::string(1, typing.front()));
      typing.pop_front();
      next_key = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.delay_ms);
    }
  }
  if (line_open) {
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
      WriteAll(1, Shown(std::string_view(buffer, static_cast<size_t>(n)), options.interactive));
    close(master);
  }
  keyboard.Leave();
  close(slave);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
