/*
 * Starts the built program as a child process with a caller's line and a screen that the test
 * holds, plays the caller, and returns what the program wrote and how it ended. Run does this in
 * one loop that collects output, sends scripted text, answers description prompts and watches for
 * the child's end or the time limit. Around it stand helpers that read the board's directories and
 * database. A test usually calls Take before a run and ExpectNothingLost after it, so that the two
 * states can be compared.
 */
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
#include <cctype>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/e2e_support.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace e2e {

namespace {

// Run looks for this text on the caller's line, so it has to match the program's wording exactly,
// with the space at the end, or no prompt is answered.
constexpr const char* kPrompt = "Enter the description for ";

// Puts the mode flags and control characters into one string, so that the modes before and after a
// run can be compared and printed by a plain string check.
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
    // Reads until nothing is left, so fd must be non-blocking or the loop would stall on a quiet
    // line. EAGAIN and EINTR mean that more may come in a later round; a read of 0 or any other
    // error means the other side is gone.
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

// Types bytes on the caller's non-blocking end of the line, waiting while it is full.
void TypeOnLine(int fd, const std::string& bytes) {
  // A write may take only a part of the bytes, so done keeps the place. The function returns when
  // all are written or the line has failed.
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

// Records count from 0. A record cut off by the end of the data is filled up with zeros, because
// the decoder is handed a pointer and reads a full record from it.
FileListRecord RecordAt(const std::string& database, size_t n) {
  std::string bytes = database.substr(n * kFileListRecordSize, kFileListRecordSize);
  bytes.resize(kFileListRecordSize, '\0');
  return DecodeFileListRecord(reinterpret_cast<const uint8_t*>(bytes.data()));
}

std::vector<std::string> RecordNames(const fs::path& database) {
  std::string bytes = ReadFileBytes(database);
  std::vector<std::string> names;
  // The division drops an incomplete record at the end: two and a half records give two names.
  for (size_t n = 0; n < bytes.size() / kFileListRecordSize; ++n) {
    names.push_back(RecordAt(bytes, n).FileName.str());
  }
  return names;
}

std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no fixed order; sorting makes two lists comparable with ==.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

std::string Upper(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char above 127 can have.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Ignores case, since a file such as new.zip is recorded as NEW.ZIP.
bool Holds(const std::vector<std::string>& names, const std::string& name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& n) { return Upper(n) == Upper(name); });
}

}  // namespace

Snapshot Take(const BoardTree& board) {
  return {FilesIn(board.upload), FilesIn(board.files), ReadFileBytes(board.Database())};
}

// Checks three things: each earlier upload is still in the upload directory or in the area, each
// file new in the area has a record, and the earlier records are still at their places. Files are
// matched by name only, not by content.
void ExpectNothingLost(const BoardTree& board, const Snapshot& before) {
  Snapshot after = Take(board);
  for (const std::string& name : before.uploads) {
    EXPECT_TRUE(Holds(after.uploads, name) || Holds(after.area, name)) << name << " was lost";
  }
  const std::string& database = after.database;
  // A database that was already uneven before the run passes if it was not touched; once written
  // to, it must consist of whole records.
  if (database != before.database) {
    EXPECT_EQ(database.size() % 147, 0u) << "the database holds a part of a record";
  }
  std::vector<std::string> recorded = RecordNames(board.Database());
  for (const std::string& name : after.area) {
    if (Holds(before.area, name)) continue;
    EXPECT_TRUE(Holds(recorded, name)) << name << " was moved into the area without a record";
  }
  size_t whole_before = before.database.size() / 147 * 147;
  // Stops here when the database has shrunk, as the substr calls below would otherwise reach past
  // its end.
  ASSERT_GE(database.size(), whole_before) << "records were lost";
  for (size_t at = 0; at < whole_before; at += 147) {
    std::string was = before.database.substr(at, 147), is = database.substr(at, 147);
    // Bytes 13 to 91 are the description, the one field a run may fill in later. Both copies have
    // it blanked, so a change anywhere else in the record shows.
    was.replace(13, 79, 79, '\0');
    is.replace(13, 79, 79, '\0');
    EXPECT_EQ(was, is) << "record " << at / 147 << " changed";
  }
}

std::string BinDir() { return TAMBERLO_BIN_DIR; }

// The answer contains the file's name, so a test can tell whether a description reached the right
// record.
std::string AnswerFor(const std::string& name) { return "About " + name; }

RunSpec BoardRun(const BoardTree& board) {
  RunSpec spec;
  spec.args = Parameters(board.Line());
  spec.cwd = board.root;
  spec.describe = AnswerFor;
  return spec;
}

// Throws if the line or the screen cannot be set up. Failures in the child before the program
// starts show as exit codes 125 (user change), 126 (directory) and 127 (execve).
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
    // Raw mode switches off echo and the translation of line ends, which would change the bytes
    // passing in either direction.
    cfmakeraw(&raw);
    tcsetattr(line_slave, TCSANOW, &raw);
    char name[256];
    if (ttyname_r(line_slave, name, sizeof name) != 0) throw std::runtime_error("no pty name");
    line_value = name;
    // The program opens the pty by its path, so when it runs as another user that user has to own
    // it. The group is left as it is.
    if (spec.uid >= 0 &&
        fchown(line_slave, static_cast<uid_t>(spec.uid), static_cast<gid_t>(-1)) != 0) {
      throw std::runtime_error("cannot hand the line over");
    }
  } else {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) throw std::runtime_error("socketpair");
    line_master = pair[0];
    line_slave = pair[1];
    // The number is the descriptor under which the child will find its end of the socket pair.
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
    // Taken before the fork, while the program cannot have changed anything yet.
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
    // Settings inherited from the test's own environment are dropped, so the run sees only those
    // added below. Finding a prefix at position 0 is the test; FOSSIL_COM without "=" covers each
    // numbered port.
    if (entry.rfind("FOSSIL_COM", 0) == 0 || entry.rfind("LD_PRELOAD=", 0) == 0 ||
        entry.rfind("FAKETIME", 0) == 0 || entry.rfind("TERM=", 0) == 0) {
      continue;
    }
    env_strings.push_back(entry);
  }
  env_strings.push_back("FOSSIL_COM1=" + line_value);
  env_strings.push_back(std::string("TERM=") + (spec.terminal ? "xterm" : "dumb"));
  if (!spec.faketime.empty()) {
    env_strings.push_back(std::string("LD_PRELOAD=") + kFakeTime);
    env_strings.push_back("FAKETIME=" + spec.faketime);
    env_strings.push_back("FAKETIME_NO_CACHE=1");
    // The sanitizer build's runtime must otherwise come first of the preloaded libraries.
    env_strings.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  }
  for (const std::string& e : spec.env) env_strings.push_back(e);
  // These pointers lead into env_strings, which may not grow or change from here until execve.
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
      // A new session has no controlling terminal, and only its leader can take one, so setsid
      // comes before the ioctl.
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
    // Closes the inherited copies of the test's own ends too. If the child kept them, it would
    // hold its own line open and not notice the caller hanging up.
    for (int fd = first_to_close; fd < 1024; ++fd) close(fd);
    // The order matters: once setuid has given up root, the groups could no longer be changed.
    if (spec.uid >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(spec.uid)) != 0 ||
                          setuid(static_cast<uid_t>(spec.uid)) != 0)) {
      // _exit skips the exit handlers and buffered output that the child has copied from the test
      // process.
      _exit(125);
    }
    // An ignored signal stays ignored through execve, so the setting made at the top of Run is
    // undone for the program.
    signal(SIGPIPE, SIG_DFL);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // The line's slave stays open here until the end, so reading the master never fails
  // before the program has opened the line.
  if (!spec.terminal) close(out_write);
  if (spec.line != LineKind::kPty) {
    // With this copy closed, the program holds the only other end, and its closing shows here as
    // the end of the line.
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
      // Collects the killed child, so it does not stay behind as a zombie.
      waitpid(pid, &status, 0);
      result.hung = true;
      break;
    }
    // The flood waits until the scripted steps are done; with no steps it starts at once.
    bool flooding = step == spec.caller.size() && !spec.flood.empty() && line_open;
    // POLLOUT is asked for only while flooding. A line is nearly always writable, so poll would
    // otherwise return at once and the loop would spin.
    struct pollfd p[2] = {{line_master, static_cast<short>(POLLIN | (flooding ? POLLOUT : 0)), 0},
                          {out_read, POLLIN, 0}};
    poll(p, 2, spec.poll_ms);
    size_t line_before = result.line.size(), out_before = result.out.size();
    if (line_open) line_open = Drain(line_master, result.line);
    if (out_open) out_open = Drain(out_read, result.out);
    if (line_open && step < spec.caller.size()) {
      size_t at = result.line.find(spec.caller[step].await, matched_to);
      if (at != std::string::npos) {
        // The search for the next step starts behind this match, so one piece of output cannot
        // satisfy two steps.
        matched_to = at + spec.caller[step].await.size();
        TypeOnLine(line_master, spec.caller[step].send);
        ++step;
      }
    }
    if (line_open && spec.describe) {
      for (;;) {
        size_t at = result.line.find(kPrompt, prompts_to);
        if (at == std::string::npos) break;
        size_t end = result.line.find("=>", at);
        // The prompt has not arrived completely; prompts_to stays, and the next round looks again
        // from the same place.
        if (end == std::string::npos) break;
        // "Enter the description for NEW.ZIP", a line end and "=>" give NEW.ZIP, the text up to
        // the line end.
        std::string name = result.line.substr(at + std::string(kPrompt).size());
        name = name.substr(0, name.find_first_of("\r\n"));
        if (std::optional<std::string> answer = spec.describe(name))
          TypeOnLine(line_master, *answer + "\r");
        // Moves on even when describe gave no answer, so each prompt is offered to it once.
        prompts_to = end + 2;
      }
    }
    if (flooding && (p[0].revents & POLLOUT)) {
      // A short or failed write does no harm, as the next round sends the bytes again.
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
  // After a timeout the status tells only of the SIGKILL sent above, so it is not reported as the
  // program's own end.
  if (!result.hung) {
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace e2e
