// Latency from an input to its effect at the description prompt, for each path, against
// a minimal poll() echo program on the same descriptors in the same run: a caller's key
// to its echo on a pty, a telnet:K socket and a tcp: connection; a key at the node's
// keyboard (F3, Alt-D, F10, a typed character) to the first change painted on its
// terminal; the line's hang-up and SIGTERM to the program's exit; the clock's minute mark
// to the status line painted (the program's clock driven by libfaketime); a key typed
// while the uploads are filed. Median and maximum of at least 30 trials each. Targets:
// every median within 1 ms plus 1.2 times the baseline's, and no maximum above 20 ms.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board_process.h"

using namespace bench;

namespace {

constexpr int kTrials = 40;
constexpr double kSlackMs = 1.0;
constexpr double kBaselineFactor = 1.2;
constexpr double kLongestMs = 20.0;
constexpr int kGiveUpMs = 5000;
constexpr const char* kFakeTime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// How the caller's line reaches the program: its FOSSIL_COM1 value, the descriptor the
// program gets as 3 (or -1), and the benchmark's end of it.
struct CallersLine {
  std::string value;
  int program_fd = -1;
  int ours = -1;
};

// Reads fd until `text` has come (empty: any byte); the time then, or -1.
double AwaitOn(int fd, const std::string& text) {
  std::string got;
  const double deadline = NowMs() + kGiveUpMs;
  char buffer[4096];
  while (NowMs() < deadline) {
    struct pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, 50) <= 0) continue;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return -1;
    got.append(buffer, static_cast<size_t>(n));
    if (text.empty() || got.find(text) != std::string::npos) return NowMs();
  }
  return -1;
}

// Takes whatever is waiting on fd without waiting for more.
void Drain(int fd) {
  char buffer[4096];
  for (;;) {
    struct pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, 20) <= 0 || read(fd, buffer, sizeof buffer) <= 0) return;
  }
}

void Type(int fd, const std::string& bytes) { WriteAll(fd, bytes.data(), bytes.size()); }

// The key typed, then the time until its effect shows on `watch`.
double KeyToEffect(int type_on, int watch, const std::string& key, const std::string& effect) {
  Drain(watch);
  const double start = NowMs();
  Type(type_on, key);
  const double at = AwaitOn(watch, effect);
  return at < 0 ? -1 : at - start;
}

// Reads everything the node's terminal is sent, in a thread of its own, so the program
// never waits on a full terminal, and notes when each read came.
class TerminalWatch {
 public:
  explicit TerminalWatch(int fd) : fd_(fd), thread_([this] { Run(); }) {}
  ~TerminalWatch() {
    stop_ = true;
    thread_.join();
  }
  // The time of the first read after start_ms, waiting up to kGiveUpMs; -1 when none.
  double FirstAfter(double start_ms) {
    const double deadline = NowMs() + kGiveUpMs;
    while (NowMs() < deadline) {
      {
        std::lock_guard<std::mutex> hold(mutex_);
        for (double at : reads_)
          if (at >= start_ms) return at;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return -1;
  }
  // Waits until the terminal has been quiet for quiet_ms.
  void Settle(double quiet_ms) {
    for (;;) {
      double last;
      {
        std::lock_guard<std::mutex> hold(mutex_);
        last = reads_.empty() ? 0 : reads_.back();
        reads_.clear();
        if (last > 0) reads_.push_back(last);
      }
      if (NowMs() - last >= quiet_ms) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

 private:
  void Run() {
    char buffer[65536];
    while (!stop_) {
      struct pollfd ready = {fd_, POLLIN, 0};
      if (poll(&ready, 1, 20) <= 0) continue;
      if (read(fd_, buffer, sizeof buffer) <= 0) continue;
      const double at = NowMs();
      std::lock_guard<std::mutex> hold(mutex_);
      reads_.push_back(at);
    }
  }
  int fd_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<double> reads_;
  std::thread thread_;
};

struct Series {
  std::string name;
  std::vector<double> baseline;
  std::vector<double> program;
};

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
double Max(const std::vector<double>& v) {
  return v.empty() ? -1 : *std::max_element(v.begin(), v.end());
}

// Starts argv with the line, the terminal pty as standard input and output (TERM=xterm)
// or /dev/null, standard error discarded, and env added to its environment.
pid_t StartWith(const std::vector<std::string>& args, const std::string& cwd,
                const CallersLine& line, int terminal, const std::vector<std::string>& env = {}) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_text = {"FOSSIL_COM1=" + line.value, "PATH=/usr/bin:/bin",
                                       "TERM=xterm", "TZ=UTC"};
  env_text.insert(env_text.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& text : env_text) envp.push_back(text.data());
  envp.push_back(nullptr);
  pid_t pid = fork();
  Check(pid >= 0, "fork");
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    int in = terminal >= 0 ? terminal : null;
    dup2(in, 0);
    dup2(in, 1);
    dup2(null, 2);
    if (line.program_fd >= 0) dup2(line.program_fd, 3);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

// The baseline: a poll() loop on the same descriptors that echoes each byte where it
// came from, ends when the line hangs up, and ends on SIGTERM (its default action).
pid_t StartEcho(const CallersLine& line, int terminal, int line_fd_in_child) {
  pid_t pid = fork();
  Check(pid >= 0, "fork");
  if (pid == 0) {
    int fd = line_fd_in_child;
    if (fd < 0) fd = open(line.value.c_str(), O_RDWR | O_NOCTTY);
    // Only its own descriptors: the benchmark's end of the line closing is a hang-up.
    for (int other = 3; other < 1024; ++other)
      if (other != fd && other != terminal) close(other);
    struct pollfd fds[2] = {{fd, POLLIN, 0}, {terminal, POLLIN, 0}};
    char buffer[256];
    for (;;) {
      if (poll(fds, terminal >= 0 ? 2 : 1, -1) < 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n <= 0) _exit(0);
        if (write(fds[i].fd, buffer, static_cast<size_t>(n)) < 0) _exit(1);
      }
    }
  }
  return pid;
}

// A TCP connection on the loopback: the benchmark listens, the program (or the echo)
// connects to tcp:127.0.0.1:PORT.
struct Listener {
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    Check(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
    Check(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0, "getsockname");
    Check(listen(fd, 4) == 0, "listen");
    port = ntohs(address.sin_port);
  }
  ~Listener() { close(fd); }
  int Accept() const {
    int s = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    Check(s >= 0, "accept");
    int on = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return s;
  }
  int fd = -1;
  uint16_t port = 0;
};

int ConnectTo(uint16_t port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  Check(connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "connect");
  int on = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return s;
}

enum class Kind { kPty, kTelnet, kTcp };

// One line of each kind, made afresh for each run of a program.
struct MadeLine {
  explicit MadeLine(Kind kind) : kind(kind) {
    if (kind == Kind::kPty) {
      pty.emplace();
      line.value = pty->path;
      line.ours = pty->master;
    } else if (kind == Kind::kTelnet) {
      int pair[2];
      Check(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0, "socketpair");
      line.value = "telnet:3";
      line.program_fd = pair[1];
      line.ours = pair[0];
    } else {
      listener.emplace();
      line.value = "tcp:127.0.0.1:" + std::to_string(listener->port);
    }
  }
  ~MadeLine() {
    if (kind != Kind::kPty && line.ours >= 0) close(line.ours);
    if (kind == Kind::kTelnet && line.program_fd >= 0) close(line.program_fd);
  }
  // After the program started: the far end of its line.
  void Connected() {
    if (kind == Kind::kTcp) line.ours = listener->Accept();
    if (kind == Kind::kTelnet) {
      close(line.program_fd);
      line.program_fd = -1;
    }
  }
  Kind kind;
  std::optional<CallerLine> pty;
  std::optional<Listener> listener;
  CallersLine line;
};

const char* kKindNames[] = {"pty", "telnet:", "tcp:"};

// The echo's latency on a line of this kind: a byte typed, the byte back.
std::vector<double> BaselineEcho(Kind kind, int terminal_master, int terminal_slave,
                                 bool on_terminal) {
  MadeLine made(kind);
  int child_fd = -1;
  if (kind == Kind::kTelnet) child_fd = made.line.program_fd;
  if (kind == Kind::kTcp) child_fd = -2;  // connects in the parent's place below
  pid_t pid;
  if (kind == Kind::kTcp) {
    pid = fork();
    Check(pid >= 0, "fork");
    if (pid == 0) {
      CallersLine connected = made.line;
      int s = ConnectTo(made.listener->port);
      StartEcho(connected, terminal_slave, s);  // the echo as a grandchild
      _exit(0);
    }
    waitpid(pid, nullptr, 0);
    pid = -1;
  } else {
    pid = StartEcho(made.line, terminal_slave, child_fd);
  }
  made.Connected();
  std::vector<double> times;
  for (int i = 0; i < kTrials; ++i) {
    double ms = on_terminal ? KeyToEffect(terminal_master, terminal_master, "x", "x")
                            : KeyToEffect(made.line.ours, made.line.ours, "x", "x");
    if (ms >= 0) times.push_back(ms);
  }
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (kind == Kind::kTcp) {
    close(made.line.ours);  // the grandchild sees the end and exits
    made.line.ours = -1;
  }
  Drain(terminal_master);
  return times;
}

struct Board {
  explicit Board(int uploads = 1) : root(TempDir("tamberlo-latency")), uploads(uploads) {
    MakeBoard(root, uploads, 0);
    args = {ProgramPath()};
    for (const std::string& p : BoardParameters(root)) args.push_back(p);
  }
  ~Board() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  void Reset() { ResetBoard(root, uploads, 0); }
  std::string root;
  int uploads;
  std::vector<std::string> args;
};

// The program at its prompt on a line of this kind, with the terminal as its local screen.
struct Node {
  Node(Board& board, Kind kind, int terminal_slave, const std::vector<std::string>& env = {})
      : made(kind) {
    board.Reset();
    pid = StartWith(board.args, board.root, made.line, terminal_slave, env);
    made.Connected();
    prompted = AwaitOn(made.line.ours, "=>") > 0;
  }
  ~Node() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  // The time from `act` until the program has ended.
  double ToExit(const std::function<void()>& act) {
    const double start = NowMs();
    act();
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return NowMs() - start;
  }
  MadeLine made;
  pid_t pid = -1;
  bool prompted = false;
};

double RealNowMs() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A moment to come, on the system clock and on NowMs's.
struct Moment {
  double real_ms;
  double steady_ms;
};

Moment In(double ms) {
  const double real = RealNowMs();
  const double steady = NowMs();
  return {real + ms, steady + ms};
}

// The baseline of the minute tick: a poll() that sleeps until the moment on the system
// clock, then writes a byte to the terminal; the time from the moment to the byte.
double BaselineTick(TerminalWatch& watch, int terminal_slave) {
  const Moment at = In(200);
  pid_t pid = fork();
  Check(pid >= 0, "fork");
  if (pid == 0) {
    for (;;) {
      const double left = at.real_ms - RealNowMs();
      if (left <= 0) break;
      poll(nullptr, 0, static_cast<int>(std::ceil(left)));
    }
    _exit(write(terminal_slave, "b", 1) == 1 ? 0 : 1);
  }
  const double shown = watch.FirstAfter(at.steady_ms);
  waitpid(pid, nullptr, 0);
  return shown < 0 ? -1 : shown - at.steady_ms;
}

// The program's clock, set a whole number of seconds ahead, reaches a minute mark at
// `mark` (about a second from now), as libfaketime's FAKETIME gives it.
struct FakeMinute {
  Moment mark;
  std::vector<std::string> env;
};

FakeMinute NextFakeMinute() {
  const Moment now = In(0);
  const double second = std::ceil((now.real_ms + 800) / 1000);
  const long ahead = (60 - static_cast<long>(second) % 60) % 60;
  const double until = second * 1000 - now.real_ms;
  return {{now.real_ms + until, now.steady_ms + until},
          {std::string("LD_PRELOAD=") + kFakeTime, "FAKETIME=+" + std::to_string(ahead)}};
}

}  // namespace

int main() {
  PrintMachine();
  Board board;
  CallerLine terminal;  // the node's local terminal
  std::vector<Series> all;

  // A caller's key to its echo, on each kind of line.
  for (Kind kind : {Kind::kPty, Kind::kTelnet, Kind::kTcp}) {
    Series s{std::string("caller's key to its echo, ") + kKindNames[static_cast<int>(kind)],
             BaselineEcho(kind, terminal.master, -1, false),
             {}};
    Node node(board, kind, -1);
    if (node.prompted) {
      for (int i = 0; i < kTrials; ++i) {
        double ms = KeyToEffect(node.made.line.ours, node.made.line.ours, "x", "x");
        if (ms >= 0) s.program.push_back(ms);
        Type(node.made.line.ours, "\x7f");  // erased, so the answer never fills
        AwaitOn(node.made.line.ours, "\b \b");
      }
    }
    all.push_back(s);
  }

  // Keys at the node's keyboard to the first change painted on its terminal.
  {
    const std::vector<double> baseline =
        BaselineEcho(Kind::kPty, terminal.master, terminal.slave, true);
    Series f3{"local F3 to the screen", baseline, {}};
    Series f10{"local F10 to the screen", baseline, {}};
    Series alt_d{"local Alt-D to the screen", baseline, {}};
    Series typed{"local typed character to the screen", baseline, {}};
    TerminalWatch watch(terminal.master);
    Node node(board, Kind::kPty, terminal.slave);
    if (node.prompted) {
      auto add = [&](Series& s, const std::string& key) {
        watch.Settle(10);
        const double start = NowMs();
        Type(terminal.master, key);
        const double at = watch.FirstAfter(start);
        if (at >= 0) s.program.push_back(at - start);
      };
      for (int i = 0; i < kTrials; ++i) {
        // Each key changes the screen: F3 shows page 3, F10 blanks the rows, Alt-D
        // switches Snoop and paints the (blank) bars of page 10, twice, so Snoop is on
        // again for the typed character.
        add(f3, "\x1bOR");
        add(f10, "\x1b[21~");
        for (int twice = 0; twice < 2; ++twice) {
          add(alt_d,
              "\x1b"
              "d");
          add(f10, "\x1b[21~");
        }
        add(typed, "q");
        Type(terminal.master, "\x7f");
        AwaitOn(node.made.line.ours, "\b \b");
      }
    }
    all.push_back(f3);
    all.push_back(f10);
    all.push_back(alt_d);
    all.push_back(typed);
  }

  // The line's hang-up and SIGTERM to the exit, a fresh run each.
  {
    Series hang_up{"pty hang-up to the exit", {}, {}};
    Series term{"SIGTERM to the exit", {}, {}};
    for (int i = 0; i < kTrials; ++i) {
      {
        MadeLine made(Kind::kPty);
        pid_t pid = StartEcho(made.line, -1, -1);
        Type(made.line.ours, "x");
        AwaitOn(made.line.ours, "x");
        double start = NowMs();
        close(made.pty->master);
        made.pty->master = -1;
        waitpid(pid, nullptr, 0);
        hang_up.baseline.push_back(NowMs() - start);
      }
      {
        MadeLine made(Kind::kPty);
        pid_t pid = StartEcho(made.line, -1, -1);
        Type(made.line.ours, "x");
        AwaitOn(made.line.ours, "x");
        double start = NowMs();
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        term.baseline.push_back(NowMs() - start);
      }
      {
        Node node(board, Kind::kPty, -1);
        if (node.prompted)
          hang_up.program.push_back(node.ToExit([&] {
            close(node.made.pty->master);
            node.made.pty->master = -1;
          }));
      }
      {
        Node node(board, Kind::kPty, -1);
        if (node.prompted) term.program.push_back(node.ToExit([&] { kill(node.pid, SIGTERM); }));
      }
    }
    all.push_back(hang_up);
    all.push_back(term);
  }

  // The clock's minute mark to the status line: page 3 (which shows the minutes left)
  // on, a fresh run each trial, its clock at a minute mark a second after it starts.
  {
    Series tick{"minute tick to the status line", {}, {}};
    TerminalWatch watch(terminal.master);
    for (int i = 0; i < kTrials; ++i) {
      if (const double ms = BaselineTick(watch, terminal.slave); ms >= 0)
        tick.baseline.push_back(ms);
      const FakeMinute minute = NextFakeMinute();
      Node node(board, Kind::kPty, terminal.slave, minute.env);
      if (!node.prompted) continue;
      Type(terminal.master, "\x1bOR");
      watch.Settle(10);
      // The page is to be up before the mark, or the trial would time the F3.
      if (NowMs() >= minute.mark.steady_ms) continue;
      const double shown = watch.FirstAfter(minute.mark.steady_ms);
      if (shown >= 0) tick.program.push_back(shown - minute.mark.steady_ms);
    }
    all.push_back(tick);
  }

  // A key typed while the uploads are filed waits in the line until the first prompt;
  // timed: from the prompt's arrival to the key's echo.
  {
    Board filing(300);
    Series during{"typed during filing: prompt to echo", all[0].baseline, {}};
    for (int i = 0; i < kTrials; ++i) {
      filing.Reset();
      MadeLine made(Kind::kPty);
      pid_t pid = StartWith(filing.args, filing.root, made.line, -1);
      if (AwaitOn(made.line.ours, "Matching upload") > 0) {
        Type(made.line.ours, "x");
        std::string got;
        double prompt_at = -1;
        const double deadline = NowMs() + kGiveUpMs;
        char buffer[4096];
        while (NowMs() < deadline) {
          struct pollfd ready = {made.line.ours, POLLIN, 0};
          if (poll(&ready, 1, 50) <= 0) continue;
          ssize_t n = read(made.line.ours, buffer, sizeof buffer);
          if (n <= 0) break;
          got.append(buffer, static_cast<size_t>(n));
          if (prompt_at < 0 && got.find("=>") != std::string::npos) prompt_at = NowMs();
          if (got.find("=>x") != std::string::npos) {
            during.program.push_back(NowMs() - prompt_at);
            break;
          }
        }
      }
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    all.push_back(during);
  }

  bool ok = true;
  std::printf("%-40s %8s %8s %8s %8s %6s\n", "path (ms)", "median", "max", "base med", "base max",
              "trials");
  for (const Series& s : all) {
    const double median = Median(s.program);
    const double longest = Max(s.program);
    const double base = Median(s.baseline);
    const bool met = static_cast<int>(s.program.size()) >= 30 &&
                     median <= kSlackMs + kBaselineFactor * base && longest <= kLongestMs;
    std::printf("%-40s %8.3f %8.3f %8.3f %8.3f %6zu%s\n", s.name.c_str(), median, longest, base,
                Max(s.baseline), s.program.size(), met ? "" : "  target missed");
    ok = ok && met;
  }
  std::printf("targets: median <= %.0f ms + %.1f x the baseline's median, max <= %.0f ms\n",
              kSlackMs, kBaselineFactor, kLongestMs);
  return ok ? 0 : 1;
}
