#include "tests/e2e_run.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace e2e {

namespace {

constexpr const char* kFakeTimeLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
constexpr const char* kPrompt = "Enter the description for ";

void PutText(std::string& bytes, size_t at, size_t capacity, const std::string& text) {
  size_t length = std::min(text.size(), capacity);
  bytes[at] = static_cast<char>(length);
  bytes.replace(at + 1, length, text.substr(0, length));
}

std::string GetText(const std::string& bytes, size_t at, size_t capacity) {
  size_t length = std::min<size_t>(static_cast<uint8_t>(bytes.at(at)), capacity);
  return bytes.substr(at + 1, length);
}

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
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    return false;
  }
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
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

}  // namespace

std::string UserRecordBytes(const std::string& name, int64_t kilobytes, uint16_t count, bool held) {
  std::string r(585, '\0');
  for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<char>((i * 37 + 11) & 0xFF);
  PutText(r, 0, 35, name);
  std::string real(6, '\0');
  if (kilobytes > 0) {
    uint64_t n = static_cast<uint64_t>(kilobytes);
    int top = std::bit_width(n) - 1;
    uint64_t fraction = (n << (39 - top)) & ((uint64_t{1} << 39) - 1);
    real[0] = static_cast<char>(top + 129);
    for (int i = 1; i <= 5; ++i) real[i] = static_cast<char>((fraction >> (8 * (i - 1))) & 0xFF);
  }
  r.replace(452, 6, real);
  r[474] = static_cast<char>(count & 0xFF);
  r[475] = static_cast<char>(count >> 8);
  r[513] = 0;
  r[514] = static_cast<char>(held ? 0x40 : 0x00);
  r[515] = 0;
  return r;
}

int64_t UploadKilobytesOf(const std::string& record) {
  auto byte = [&](int i) {
    return static_cast<uint64_t>(static_cast<uint8_t>(record.at(452 + i)));
  };
  int exponent = static_cast<int>(byte(0));
  if (exponent == 0) return 0;
  uint64_t fraction = 0;
  for (int i = 5; i >= 1; --i) fraction = fraction << 8 | byte(i);
  uint64_t mantissa = (uint64_t{1} << 39) | (fraction & ((uint64_t{1} << 39) - 1));
  int shift = exponent - 129 - 39;
  int64_t value = static_cast<int64_t>(shift >= 0 ? mantissa << shift : mantissa >> -shift);
  return (fraction >> 39) & 1 ? -value : value;
}

uint16_t UploadCountOf(const std::string& record) {
  return static_cast<uint16_t>(static_cast<uint8_t>(record.at(474)) |
                               static_cast<uint8_t>(record.at(475)) << 8);
}

std::string FileListRecordBytes(const std::string& name, const std::string& description,
                                const std::string& uploader) {
  std::string r(147, '\0');
  PutText(r, 0, 12, name);
  PutText(r, 13, 78, description);
  r[95] = 1;
  PutText(r, 97, 36, uploader);
  PutText(r, 134, 8, "01/02/92");
  r[145] = 1;
  return r;
}

std::string RecordFileName(const std::string& record) { return GetText(record, 0, 12); }
std::string RecordDescription(const std::string& record) { return GetText(record, 13, 78); }
std::string RecordUploader(const std::string& record) { return GetText(record, 97, 36); }

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

Board::Board(const std::vector<std::string>& user_names, int caller) {
  std::string pattern = (fs::temp_directory_path() / "tamberlo-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root = pattern;
  upload = root / "upload";
  area = root / "area";
  users = root / "users";
  logs = root / "logs";
  node = root / "node";
  for (const fs::path& dir : {upload, area, users, logs, node, node / "B"}) {
    fs::create_directories(dir);
  }
  std::string records;
  for (const std::string& name : user_names) records += UserRecordBytes(name, 10, 3);
  WriteFile(user_file(), records);
  WriteFile(database(), "");
  WriteFile(sysop_log(), "");
  WriteFile(callers_log(),
            CallersLine(caller == 0 ? 1 : 0) + "\r\n" + CallersLine(caller) + "\r\n");
  WriteFile(beta_log(), "");
}

Board::~Board() {
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

std::string Board::CallersLine(int caller) {
  std::string number = std::to_string(caller);
  number.insert(0, 3 - std::min<size_t>(3, number.size()), '0');
  return "04-05-92 10:14 2400 Node1 #" + number + " called";
}

void Board::Upload(const std::string& name, const std::string& bytes) const {
  WriteFile(upload / name, bytes);
}

std::vector<std::string> Board::Args() const {
  return {upload.string() + "/",
          area.string() + "/",
          users.string() + "/",
          "2400",
          "1",
          "FILES.DAT",
          "",
          logs.string() + "/"};
}

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool Holds(const std::vector<std::string>& names, const std::string& name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& n) { return Upper(n) == Upper(name); });
}

}  // namespace

Snapshot Take(const Board& board) {
  return {FilesIn(board.upload), FilesIn(board.area), ReadFile(board.database())};
}

void ExpectNothingLost(const Board& board, const Snapshot& before) {
  Snapshot after = Take(board);
  for (const std::string& name : before.uploads) {
    EXPECT_TRUE(Holds(after.uploads, name) || Holds(after.area, name)) << name << " was lost";
  }
  const std::string& database = after.database;
  if (database != before.database) {
    EXPECT_EQ(database.size() % 147, 0u) << "the database holds a part of a record";
  }
  std::vector<std::string> recorded;
  for (size_t at = 0; at + 147 <= database.size(); at += 147) {
    recorded.push_back(RecordFileName(database.substr(at, 147)));
  }
  for (const std::string& name : after.area) {
    if (Holds(before.area, name)) continue;
    EXPECT_TRUE(Holds(recorded, name)) << name << " was moved into the area without a record";
  }
  size_t whole_before = before.database.size() / 147 * 147;
  ASSERT_GE(database.size(), whole_before) << "records were lost";
  for (size_t at = 0; at < whole_before; at += 147) {
    std::string was = before.database.substr(at, 147), is = database.substr(at, 147);
    was.replace(13, 79, 79, '\0');
    is.replace(13, 79, 79, '\0');
    EXPECT_EQ(was, is) << "record " << at / 147 << " changed";
  }
}

std::string BinDir() { return TAMBERLO_BIN_DIR; }

std::string AnswerFor(const std::string& name) { return "About " + name; }

RunSpec BoardRun(const Board& board) {
  RunSpec spec;
  spec.args = board.Args();
  spec.cwd = board.node;
  spec.describe = AnswerFor;
  return spec;
}

RunResult Run(const RunSpec& spec) {
  // A caller's socket that the program closed must not end the test.
  signal(SIGPIPE, SIG_IGN);
  RunResult result;
  // line_master is our end of the caller's line; line_slave the program's (for a pty it
  // stays open here too, so reading the master never fails before the program opened it).
  int line_master = -1, line_slave = -1;
  std::string line_value;
  if (spec.line == LineKind::kPty) {
    if (openpty(&line_master, &line_slave, nullptr, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty failed");
    }
    struct termios raw {};
    tcgetattr(line_slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(line_slave, TCSANOW, &raw);
    char name[256];
    if (ttyname_r(line_slave, name, sizeof name) != 0) throw std::runtime_error("no pty name");
    line_value = name;
    if (spec.uid >= 0 &&
        fchown(line_slave, static_cast<uid_t>(spec.uid), static_cast<gid_t>(-1)) != 0) {
      throw std::runtime_error("cannot hand the line over");
    }
  } else {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) throw std::runtime_error("socketpair");
    line_master = pair[0];
    line_slave = pair[1];
    line_value = spec.line == LineKind::kTelnet ? "telnet:3" : "fd:3";
  }

  int out_read = -1, out_write = -1;
  if (spec.terminal) {
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&out_read, &out_write, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty failed");
    }
    result.modes_before = TermiosText(out_write);
  } else {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    out_read = fds[0];
    out_write = fds[1];
  }

  // Everything the child needs is made before the fork: the test process has threads.
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.rfind("FOSSIL_COM", 0) == 0 || entry.rfind("LD_PRELOAD=", 0) == 0 ||
        entry.rfind("FAKETIME", 0) == 0 || entry.rfind("TERM=", 0) == 0) {
      continue;
    }
    env_strings.push_back(entry);
  }
  env_strings.push_back("FOSSIL_COM1=" + line_value);
  env_strings.push_back(std::string("TERM=") + (spec.terminal ? "xterm" : "dumb"));
  if (!spec.faketime.empty()) {
    env_strings.push_back(std::string("LD_PRELOAD=") + kFakeTimeLibrary);
    env_strings.push_back("FAKETIME=" + spec.faketime);
    env_strings.push_back("FAKETIME_NO_CACHE=1");
    // The sanitizer build's runtime must otherwise come first of the preloaded libraries.
    env_strings.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  }
  for (const std::string& e : spec.env) env_strings.push_back(e);
  std::vector<char*> envp;
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = BinDir() + "/tamberlo";
  std::vector<std::string> arg_strings{program};
  arg_strings.insert(arg_strings.end(), spec.args.begin(), spec.args.end());
  std::vector<char*> argv;
  for (std::string& a : arg_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string cwd = spec.cwd.string();

  pid_t pid = fork();
  if (pid == 0) {
    int in = spec.terminal ? out_write : open("/dev/null", O_RDONLY);
    if (spec.terminal) {
      setsid();
      ioctl(out_write, TIOCSCTTY, 0);
    }
    dup2(in, 0);
    dup2(out_write, 1);
    int first_to_close = 3;
    if (spec.line != LineKind::kPty) {
      if (line_slave != 3) dup2(line_slave, 3);
      first_to_close = 4;
    }
    for (int fd = first_to_close; fd < 1024; ++fd) close(fd);
    if (spec.uid >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(spec.uid)) != 0 ||
                          setuid(static_cast<uid_t>(spec.uid)) != 0)) {
      _exit(125);
    }
    signal(SIGPIPE, SIG_DFL);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // The line's slave stays open here until the end, so reading the master never fails
  // before the program has opened the line.
  if (!spec.terminal) close(out_write);
  if (spec.line != LineKind::kPty) {
    close(line_slave);
    line_slave = -1;
  }
  SetNonBlocking(line_master);
  SetNonBlocking(out_read);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(spec.timeout_ms);
  size_t step = 0;
  size_t matched_to = 0;  // line bytes that earlier steps used up
  size_t prompts_to = 0;  // line bytes searched for prompts
  bool line_open = true, out_open = true;
  int status = 0;
  bool exited = false;
  while (!exited) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.hung = true;
      break;
    }
    bool flooding = step == spec.caller.size() && !spec.flood.empty() && line_open;
    struct pollfd p[2] = {{line_master, static_cast<short>(POLLIN | (flooding ? POLLOUT : 0)), 0},
                          {out_read, POLLIN, 0}};
    poll(p, 2, spec.poll_ms);
    size_t line_before = result.line.size(), out_before = result.out.size();
    if (line_open) line_open = Drain(line_master, result.line);
    if (out_open) out_open = Drain(out_read, result.out);
    if (line_open && step < spec.caller.size()) {
      size_t at = result.line.find(spec.caller[step].await, matched_to);
      if (at != std::string::npos) {
        matched_to = at + spec.caller[step].await.size();
        WriteAll(line_master, spec.caller[step].send);
        ++step;
      }
    }
    if (line_open && spec.describe) {
      for (;;) {
        size_t at = result.line.find(kPrompt, prompts_to);
        if (at == std::string::npos) break;
        size_t end = result.line.find("=>", at);
        if (end == std::string::npos) break;
        std::string name = result.line.substr(at + std::string(kPrompt).size());
        name = name.substr(0, name.find_first_of("\r\n"));
        if (std::optional<std::string> answer = spec.describe(name))
          WriteAll(line_master, *answer + "\r");
        prompts_to = end + 2;
      }
    }
    if (flooding && (p[0].revents & POLLOUT)) {
      ssize_t ignored = write(line_master, spec.flood.data(), spec.flood.size());
      (void)ignored;
    }
    if (spec.watch && (result.line.size() != line_before || result.out.size() != out_before)) {
      spec.watch(pid, result.out, result.line);
    }
    if (spec.tick) spec.tick(pid);
    exited = waitpid(pid, &status, WNOHANG) == pid;
  }
  // What was still under way when it ended.
  if (line_open) Drain(line_master, result.line);
  if (out_open) Drain(out_read, result.out);
  if (spec.terminal) {
    result.modes_after = TermiosText(out_write);
    close(out_write);
  }
  close(line_master);
  if (line_slave >= 0) close(line_slave);
  close(out_read);
  if (!result.hung) {
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace e2e
