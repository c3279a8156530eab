/*
 * Runs a private glusterd, one volume and its FUSE clients as child processes. The constructor
 * calls Start, which checks what the machine offers, takes a machine-wide lock, then brings up
 * daemon, volume and clients, each waiting for the one before. Start notes what it has made in
 * members as it goes, and the destructor works from those, so a start that returned false halfway
 * is undone too. Output of the CLI commands gathers in commands.log, whose tail Fail adds to the
 * reason.
 */
#include "tests/support/gluster_volume.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kGlusterd = "/usr/sbin/glusterd";
constexpr const char* kGluster = "/usr/sbin/gluster";
constexpr const char* kGlusterfs = "/usr/sbin/glusterfs";
constexpr const char* kSocket = "/var/run/glusterd.socket";
constexpr const char* kLock = "/run/lock/tamberlo-glusterd.lock";
constexpr int kWaitLimitMs = 120000;  // only a hung daemon reaches it

// Starts args[0] without waiting for it; it must be a full path, since posix_spawn does not search
// PATH. Returns the pid, which the caller has to reap, or -1.
pid_t Spawn(std::vector<std::string> args, const fs::path& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // The actions run in the order added, so descriptor 1 is already the output file when 2 becomes
  // its copy.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> argv;
  // argv borrows the strings' own buffers, so args is a copy that must stay unchanged until the
  // spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// Waits for a child, again after an interrupting signal. Gives -1 for a child that a signal ended,
// as it has no exit code.
int Reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the program to its end; its exit code, what it wrote in *out.
int RunProgram(const std::vector<std::string>& args, const fs::path& log, std::string* out) {
  fs::path capture = log.string() + ".last";
  std::error_code ignored;
  // Spawn appends, so an earlier command's capture would otherwise be logged and returned again.
  fs::remove(capture, ignored);
  pid_t pid = Spawn(args, capture);
  if (pid < 0) return -1;
  int code = Reap(pid);
  std::ifstream in(capture);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream(log, std::ios::app) << text;
  if (out != nullptr) *out = text;
  return code;
}

void End(pid_t pid) {
  // kill takes 0 as the caller's process group and -1 as every process it may signal, so a pid
  // that was never set must not reach it.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  Reap(pid);
}

// Whether a glusterd answers on the system's socket.
bool GlusterdAnswers() {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, kSocket, sizeof address.sun_path - 1);
  // A socket file whose daemon is gone refuses the connection, so a leftover file does not count
  // as an answer.
  bool answers = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return answers;
}

// Waits for path to be created in its directory; true when it is there.
bool AwaitCreated(const fs::path& path) {
  int notify = inotify_init1(IN_CLOEXEC);
  if (notify < 0) return false;
  // The watch is set before the first look at path: a file created between the two still leaves an
  // event for poll.
  inotify_add_watch(notify, path.parent_path().c_str(), IN_CREATE | IN_MOVED_TO);
  while (!fs::exists(path)) {
    struct pollfd p = {notify, POLLIN, 0};
    // Other files made in the directory wake this too; the loop then looks again, with the full
    // limit for the next wait.
    if (poll(&p, 1, kWaitLimitMs) != 1) break;
    char buffer[4096];
    if (read(notify, buffer, sizeof buffer) < 0 && errno != EINTR) break;
  }
  close(notify);
  return fs::exists(path);
}

// A mounted file system has its own device number, so dir differs from its parent once the mount
// is there.
bool IsMountPoint(const fs::path& dir) {
  struct stat self, parent;
  return stat(dir.c_str(), &self) == 0 && stat(dir.parent_path().c_str(), &parent) == 0 &&
         self.st_dev != parent.st_dev;
}

// Waits until dir is a mount point: the kernel's mount table wakes a poll of it when it
// changes. A client that ends first gives up.
bool AwaitMounted(const fs::path& dir, pid_t client) {
  // Opened before the first check, so that a mount made between the check and the poll still wakes
  // the poll.
  int table = open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
  if (table < 0) return false;
  while (!IsMountPoint(dir)) {
    // WNOHANG gives 0 as long as the client runs.
    if (waitpid(client, nullptr, WNOHANG) != 0) break;
    struct pollfd p = {table, POLLPRI, 0};
    if (poll(&p, 1, kWaitLimitMs) != 1) break;
    char buffer[4096];
    lseek(table, 0, SEEK_SET);
    while (read(table, buffer, sizeof buffer) > 0) {
    }
  }
  close(table);
  return IsMountPoint(dir);
}

// The machine's own host name, where it resolves to 127.0.0.1: glusterd refuses loopback
// addresses as a brick's host, and takes this one.
std::string LoopbackHostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  addrinfo hints = {};
  // With IPv4 alone asked for, each ai_addr below can be read as a sockaddr_in.
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0) return {};
  bool loopback = false;
  for (addrinfo* at = found; at != nullptr; at = at->ai_next) {
    auto* in = reinterpret_cast<sockaddr_in*>(at->ai_addr);
    loopback = loopback || ntohl(in->sin_addr.s_addr) == 0x7F000001;
  }
  freeaddrinfo(found);
  return loopback ? std::string(name) : std::string();
}

}  // namespace

GlusterVolume::GlusterVolume(const Settings& settings, int clients, int replicas) {
  ready_ = Start(settings, clients, replicas);
}

// Adds at most the last 2000 bytes of the log: of 5000 bytes those from offset 3000, of 1500 all.
// Needs scratch_, so the checks before it exists set why_not_ themselves.
void GlusterVolume::Fail(const std::string& why) {
  why_not_ = why;
  std::ifstream log(scratch_ / "commands.log");
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  if (!text.empty()) {
    why_not_ += '\n';
    why_not_.append(text, text.size() > 2000 ? text.size() - 2000 : 0);
  }
}

bool GlusterVolume::Start(const Settings& settings, int clients, int replicas) {
  for (const char* program : {kGlusterd, kGluster, kGlusterfs}) {
    if (access(program, X_OK) != 0) {
      why_not_ = std::string(program) + " is not installed (scripts/setup installs it)";
      return false;
    }
  }
  // Opened rather than looked up, since a container may show the device and still refuse it.
  int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fuse < 0) {
    why_not_ = std::string("FUSE mounts are not allowed here: /dev/fuse: ") + std::strerror(errno);
    return false;
  }
  close(fuse);
  if (geteuid() != 0) {
    why_not_ = "glusterd needs root";
    return false;
  }
  const std::string host = LoopbackHostName();
  if (host.empty()) {
    why_not_ = "the host name does not resolve to 127.0.0.1, which a loopback brick needs";
    return false;
  }
  // One glusterd a machine: test runs at once take turns here.
  lock_fd_ = open(kLock, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // flock waits until the holder closes its descriptor. Even a second volume in this process waits
  // for the first to be destroyed. O_CLOEXEC above keeps the daemons from inheriting the
  // descriptor and holding the lock on.
  if (lock_fd_ < 0 || flock(lock_fd_, LOCK_EX) != 0) {
    why_not_ = std::string("cannot lock ") + kLock + ": " + std::strerror(errno);
    return false;
  }
  // Asked only under the lock; earlier, the answer could come from another run's daemon that is
  // about to end.
  if (GlusterdAnswers()) {
    why_not_ = std::string("another glusterd runs on this machine (") + kSocket + ")";
    return false;
  }
  // With an old socket file in place, AwaitCreated would return before the new daemon is up.
  std::error_code ignored;
  fs::remove(kSocket, ignored);  // left by a daemon that is gone

  std::string pattern = (fs::temp_directory_path() / "tamberlo-gluster-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  scratch_ = pattern;
  fs::create_directories(scratch_ / "work");
  const fs::path log = scratch_ / "commands.log";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // glusterd reads it.
  std::ofstream(scratch_ / "glusterd.vol") << "volume management\n"
                                              "    type mgmt/glusterd\n"
                                              "    option working-directory "
                                           << (scratch_ / "work").string()
                                           << "\n"
                                              "    option transport-type socket\n"
                                              "    option transport.socket.bind-address 127.0.0.1\n"
                                              "    option transport.socket.listen-port 24007\n"
                                              "    option ping-timeout 0\n"
                                              "    option event-threads 1\n"
                                              "end-volume\n";
  // -N keeps glusterd in the foreground, so this pid is the daemon itself and End can signal and
  // reap it.
  glusterd_ =
      Spawn({kGlusterd, "-N", "-f", (scratch_ / "glusterd.vol").string(), "-S",
             (scratch_ / "mgmt.socket").string(), "-l", (scratch_ / "glusterd.log").string(), "-p",
             (scratch_ / "glusterd.pid").string()},
            scratch_ / "glusterd.out");
  if (glusterd_ < 0 || !AwaitCreated(kSocket)) {
    Fail("glusterd did not start");
    return false;
  }
  auto gluster = [&](std::vector<std::string> args) {
    // Script mode asks for no confirmation, which nobody could give with /dev/null as input.
    args.insert(args.begin(), {kGluster, "--mode=script"});
    return RunProgram(args, log, nullptr) == 0;
  };
  volume_ = "tamberlo" + std::to_string(getpid());
  std::vector<std::string> create = {"volume", "create", volume_};
  // With two replicas the command ends "replica 2 HOST:.../brick0 HOST:.../brick1 force".
  if (replicas > 1) create.insert(create.end(), {"replica", std::to_string(replicas)});
  for (int i = 0; i < replicas; ++i) {
    fs::path brick = scratch_ / ("brick" + std::to_string(i));
    fs::create_directories(brick);
    if (i == 0) brick_ = brick;
    create.push_back(host + ":" + brick.string());
  }
  // Without force, gluster refuses bricks on the root file system and replicas that share a host.
  create.push_back("force");
  // The CLI may find the socket there a moment before glusterd takes requests on it.
  bool made = false;
  for (int attempt = 0; attempt < 100 && !made; ++attempt) {
    made = gluster({"volume", "list"});
  }
  if (!made || !gluster(create)) {
    Fail("gluster volume create failed");
    return false;
  }
  // From here on the destructor has a volume to stop and delete.
  created_ = true;
  for (const auto& [key, value] : settings) {
    if (!gluster({"volume", "set", volume_, key, value})) {
      Fail("gluster volume set " + key + " " + value + " failed");
      return false;
    }
  }
  if (!gluster({"volume", "start", volume_})) {
    Fail("gluster volume start failed");
    return false;
  }
  for (int i = 0; i < clients; ++i) {
    fs::path mount = scratch_ / ("mount" + std::to_string(i));
    fs::create_directories(mount);
    pid_t client =
        Spawn({kGlusterfs, "-N", "--volfile-server=127.0.0.1", "--volfile-id=" + volume_, "-l",
               (scratch_ / ("client" + std::to_string(i) + ".log")).string(), mount.string()},
              scratch_ / ("client" + std::to_string(i) + ".out"));
    if (client < 0) {
      Fail("glusterfs did not start");
      return false;
    }
    // Recorded before the wait, so a client that never mounts is still ended by Unmount, which
    // pairs pids and mounts by index.
    client_pids_.push_back(client);
    mounts_.push_back(mount);
    if (!AwaitMounted(mount, client)) {
      Fail("glusterfs did not mount the volume");
      return false;
    }
  }
  return true;
}

void GlusterVolume::Unmount() {
  for (size_t i = 0; i < mounts_.size(); ++i) {
    // A mount still in use is detached instead, and disappears when its last user lets go.
    if (umount2(mounts_[i].c_str(), 0) != 0) umount2(mounts_[i].c_str(), MNT_DETACH);
    if (i < client_pids_.size()) End(client_pids_[i]);
  }
  // Cleared so that the destructor's call ends no pid twice after a test's own call; mounts_
  // stays, and unmounting those paths again merely fails.
  client_pids_.clear();
}

GlusterVolume::~GlusterVolume() {
  // The clients go first, then the volume while glusterd can still carry out the commands, then
  // glusterd, and the files after their users.
  Unmount();
  const fs::path log = scratch_ / "commands.log";
  if (created_) {
    RunProgram({kGluster, "--mode=script", "volume", "stop", volume_, "force"}, log, nullptr);
    RunProgram({kGluster, "--mode=script", "volume", "delete", volume_}, log, nullptr);
  }
  // Brick processes that outlived the stop, by their pid files.
  std::error_code ignored;
  if (!scratch_.empty()) {
    // A directory that does not exist gives the end iterator, so the loop is skipped.
    for (auto it = fs::recursive_directory_iterator("/var/run/gluster/vols/" + volume_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->path().extension() != ".pid") continue;
      std::ifstream in(it->path());
      pid_t pid = 0;
      if (!(in >> pid) || pid <= 0) continue;
      // Only a brick of this volume: a pid file may outlive its process.
      std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
      // Arguments in cmdline are separated by zero bytes, so it is read whole; a process that is
      // gone gives an empty string, which matches nothing.
      std::string command((std::istreambuf_iterator<char>(cmdline)),
                          std::istreambuf_iterator<char>());
      if (command.find("glusterfsd") != std::string::npos &&
          command.find(volume_) != std::string::npos) {
        kill(pid, SIGTERM);
      }
    }
  }
  End(glusterd_);
  // Only where this object started a glusterd: otherwise the socket may belong to the one Start
  // found running.
  if (glusterd_ > 0) fs::remove(kSocket, ignored);
  if (!scratch_.empty()) fs::remove_all(scratch_, ignored);
  if (created_) fs::remove_all("/var/run/gluster/vols/" + volume_, ignored);
  // Last, as this lets the next waiting run in, which must find no daemon or socket of ours.
  if (lock_fd_ >= 0) close(lock_fd_);
}
