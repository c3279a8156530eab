// What the whole-process benchmarks share: a board tree of a given size in a temporary
// directory, the built program (or a bare program) started on it as a board starts it,
// with the caller's line a raw pty, and timed from the fork until a text arrives on the
// line.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "records/file_list_record.h"
#include "records/user_record.h"

namespace bench {

namespace fs = std::filesystem;

inline double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

inline void Check(bool ok, const char* what) {
  if (ok) return;
  std::perror(what);
  std::exit(2);
}

inline void WriteAll(int fd, const void* data, size_t size) {
  Check(write(fd, data, size) == static_cast<ssize_t>(size), "write");
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Check(fd >= 0, path.c_str());
  if (!bytes.empty()) WriteAll(fd, bytes.data(), bytes.size());
  close(fd);
}

inline constexpr int kUploadSize = 1500;
inline constexpr const char* kCallersName = "JOHN SMITH";

// The uploads as a transfer program leaves them: in lower case, or in upper case as a DOS
// transfer program leaves them.
inline std::string UploadName(int i, bool lower = true) {
  char name[16];
  std::snprintf(name, sizeof name, lower ? "u%07d.zip" : "U%07d.ZIP", i);
  return name;
}

// root/upload with the uploads, root/files with the area and its database (a record for
// every file), root/users/USER.LST (the caller second), root/logs with CALLERS.LOG and
// SYSOP.LOG, root/b/beta.log the transfer log, empty.
// root exists already.
inline void MakeBoard(const std::string& root, int uploads, int area_files, bool lower = true) {
  for (const char* dir : {"/upload", "/files", "/users", "/logs", "/b"})
    Check(mkdir((root + dir).c_str(), 0755) == 0, "mkdir");
  // Each upload's bytes differ (its name leads them), so none is a duplicate by content of
  // another and every one is filed.
  std::string content(kUploadSize, 'x');
  for (int i = 0; i < uploads; ++i) {
    const std::string name = UploadName(i, lower);
    content.replace(0, name.size(), name);
    WriteFile(root + "/upload/" + name, content);
  }
  char name[32];
  for (int i = 0; i < area_files; ++i) {
    std::snprintf(name, sizeof name, "/files/A%07d.ZIP", i);
    int fd = open((root + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Check(fd >= 0, "creating the area");
    close(fd);
  }
  FileListRecord record;
  record.Description = "An older file";
  record.Uploader = "Someone Else";
  record.UploadDate = "04/05/92";
  std::string database(static_cast<size_t>(area_files) * kFileListRecordSize, '\0');
  for (int i = 0; i < area_files; ++i) {
    std::snprintf(name, sizeof name, "A%07d.ZIP", i);
    record.FileName = name;
    EncodeFileListRecord(record,
                         reinterpret_cast<uint8_t*>(&database[size_t(i) * kFileListRecordSize]));
  }
  WriteFile(root + "/files/FILES.DAT", database);
  std::string users(2 * kUserRecordSize, '\0');
  users[kUserRecordSize] = static_cast<char>(std::strlen(kCallersName));
  std::memcpy(&users[kUserRecordSize + 1], kCallersName, std::strlen(kCallersName));
  WriteFile(root + "/users/USER.LST", users);
  WriteFile(root + "/logs/CALLERS.LOG", "04-05-92 10:02 JOHN SMITH #1\r\n");
  WriteFile(root + "/logs/SYSOP.LOG", "Board started\r\n");
  WriteFile(root + "/b/beta.log", "");
  // The tree reaches the disk before anything is timed, so its writeback does not
  // compete with the runs.
  sync();
}

inline constexpr const char* kCallerText = "Matching upload with log...\r\n";

// The bare calls filing needs per upload on root's tree, after one listing of the upload
// directory: a size query, an existence test, a 147-byte append, a SYSOP.LOG line, the
// rename and the caller's text on caller. read_heads: each upload's first 512 bytes are
// read too, as the look that tells an archive.
inline void FileBare(const std::string& root, int caller, bool read_heads) {
  std::string upload = root + "/upload/";
  std::string files = root + "/files/";
  int database = open((files + "FILES.DAT").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  int log = open((root + "/logs/SYSOP.LOG").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  Check(database >= 0 && log >= 0, "open");
  std::vector<std::string> names;
  DIR* dir = opendir(upload.c_str());
  Check(dir != nullptr, "opendir");
  while (struct dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  closedir(dir);
  uint8_t record[kFileListRecordSize] = {};
  char head[512];
  for (const std::string& name : names) {
    std::string from = upload + name;
    std::string to = files + name;
    struct stat info;
    Check(stat(from.c_str(), &info) == 0, "stat");
    if (read_heads) {
      int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC);
      Check(fd >= 0 && pread(fd, head, sizeof head, 0) >= 0, "first bytes");
      close(fd);
    }
    Check(stat(to.c_str(), &info) != 0, "existence");
    WriteAll(database, record, sizeof record);
    std::string line = " - Tamberlo uploaded \"" + name + "\" = 1K\r\n";
    WriteAll(log, line.data(), line.size());
    Check(rename(from.c_str(), to.c_str()) == 0, "rename");
    WriteAll(caller, kCallerText, std::strlen(kCallerText));
  }
  close(database);
  close(log);
}

// Puts a board back as MakeBoard left it, after a run or the bare calls filed its uploads.
inline void ResetBoard(const std::string& root, int uploads, int area_files, bool lower = true) {
  for (int i = 0; i < uploads; ++i) {
    std::string name = UploadName(i, lower);
    std::string filed = root + "/files/" + name;
    if (access(filed.c_str(), F_OK) != 0) continue;  // not reached by this run
    Check(rename(filed.c_str(), (root + "/upload/" + name).c_str()) == 0, "moving an upload back");
  }
  Check(truncate((root + "/files/FILES.DAT").c_str(),
                 static_cast<off_t>(area_files) * kFileListRecordSize) == 0,
        "truncate");
  WriteFile(root + "/logs/SYSOP.LOG", "Board started\r\n");
  sync();
}

// The eight parameters a board gives the program for this tree.
inline std::vector<std::string> BoardParameters(const std::string& root) {
  return {root + "/upload/", root + "/files/", root + "/users/", "14400", "1",
          "FILES.DAT",       "unused",         root + "/logs/"};
}

inline std::string TempDir(const char* what) {
  std::string root = (fs::temp_directory_path() / what).string() + "-XXXXXX";
  Check(mkdtemp(root.data()) != nullptr, "mkdtemp");
  return root;
}

inline std::string SelfPath() { return fs::read_symlink("/proc/self/exe").string(); }
inline std::string ProgramPath() {
  return (fs::path(SelfPath()).parent_path() / "tamberlo").string();
}

// A raw pty standing for the caller's modem: the benchmark holds the master, the program
// opens the slave by its path. Neither end passes to the program.
struct CallerLine {
  CallerLine() {
    Check(openpty(&master, &slave, nullptr, nullptr, nullptr) == 0, "openpty");
    struct termios raw {};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    path = ttyname(slave);
  }
  ~CallerLine() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  CallerLine(const CallerLine&) = delete;
  CallerLine& operator=(const CallerLine&) = delete;
  int master = -1;
  int slave = -1;
  std::string path;
};

struct Started {
  pid_t pid = -1;
  double start_ms = 0;  // just before the fork
};

// Starts argv in cwd with FOSSIL_COM1 naming the line, standard input /dev/null and
// standard output and error discarded.
inline Started Start(const std::vector<std::string>& args, const std::string& cwd,
                     const CallerLine& line) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_text = {"FOSSIL_COM1=" + line.path, "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (std::string& text : env_text) envp.push_back(text.data());
  envp.push_back(nullptr);
  Started started;
  started.start_ms = NowMs();
  started.pid = fork();
  Check(started.pid >= 0, "fork");
  if (started.pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return started;
}

// Reads the line until text has arrived; the time then, or -1 when the line ended or the
// program pid ended first.
inline double AwaitText(const CallerLine& line, const std::string& text, pid_t pid) {
  std::string tail;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    struct pollfd ready = {line.master, POLLIN, 0};
    if (poll(&ready, 1, 100) == 0) {
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid)
        return -1;
      continue;
    }
    ssize_t n = read(line.master, buffer.data(), buffer.size());
    if (n <= 0) return -1;
    tail.append(buffer.data(), static_cast<size_t>(n));
    if (tail.find(text) != std::string::npos) return NowMs();
    if (tail.size() > text.size()) tail.erase(0, tail.size() - text.size());
  }
}

struct Ended {
  int status = 0;
  long max_rss_kb = 0;  // the process's peak resident memory
};

// Ends a program still running (one waiting at a prompt) and collects it.
inline Ended Collect(pid_t pid, bool kill_it) {
  if (kill_it) kill(pid, SIGKILL);
  Ended ended;
  struct rusage usage {};
  Check(wait4(pid, &ended.status, 0, &usage) == pid, "wait4");
  ended.max_rss_kb = usage.ru_maxrss;
  return ended;
}

struct Timed {
  double ms = -1;  // from the fork to the text, -1 when it never came
  long max_rss_kb = 0;
};

// Runs args until text arrives on the caller's line, then ends it.
inline Timed TimeUntil(const std::vector<std::string>& args, const std::string& cwd,
                       const std::string& text) {
  CallerLine line;
  Started started = Start(args, cwd, line);
  double at = AwaitText(line, text, started.pid);
  Ended ended = Collect(started.pid, true);
  Timed timed;
  timed.ms = at < 0 ? -1 : at - started.start_ms;
  timed.max_rss_kb = ended.max_rss_kb;
  return timed;
}

// One round of the program's and the bare calls' runs on the board at root, each until
// text arrives, the first alternating from round to round so neither always finds the
// caches the other left; the board is reset after each. seen(bare, timed) takes each.
template <typename Seen>
void TimeBothInTurn(const std::string& root, int round, int uploads, int area_files,
                    const std::string& text, Seen seen) {
  std::vector<std::string> run_args = {ProgramPath()};
  for (const std::string& p : BoardParameters(root)) run_args.push_back(p);
  const std::vector<std::string> bare_args = {SelfPath(), "--bare", root};
  for (int turn = 0; turn < 2; ++turn) {
    const bool bare = (turn == 0) == (round % 2 == 0);
    seen(bare, TimeUntil(bare ? bare_args : run_args, root, text));
    ResetBoard(root, uploads, area_files);
  }
}

// One listing of dir with getdents64 into a large buffer; the entries it held.
inline long ListOnce(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  Check(fd >= 0, "open the directory");
  static std::vector<char> buffer(4 << 20);
  long entries = 0;
  for (;;) {
    long n = syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
    Check(n >= 0, "getdents64");
    if (n == 0) break;
    for (long at = 0; at < n;) {
      unsigned short length;
      std::memcpy(&length, buffer.data() + at + 16, sizeof length);
      at += length;
      ++entries;
    }
  }
  close(fd);
  return entries;
}

// The whole file, read once; its size.
inline long ReadWhole(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  Check(fd >= 0, path.c_str());
  char buffer[65536];
  long total = 0;
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) total += n;
  close(fd);
  return total;
}

// How busy the machine is: the load average over the last minute, and the cores.
inline void PrintMachine() {
  double load[3] = {};
  getloadavg(load, 3);
  std::printf("machine: %ld cores, load average %.1f\n", sysconf(_SC_NPROCESSORS_ONLN), load[0]);
}

}  // namespace bench
