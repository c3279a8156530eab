// Each step on a non-blocking socket, polled up to the scan's deadline.
#include "platform/scan/clamd_scanner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/process/clock.h"

namespace {

constexpr size_t kReplyMax = 4096;
constexpr size_t kChunk = 64 * 1024;

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// One connection to clamd, closed at the end.
struct Session {
  Session(Clock& clock, int64_t deadline_ms, int wake_fd)
      : clock(clock), deadline_ms(deadline_ms), wake_fd(wake_fd) {}
  ~Session() {
    if (socket >= 0) close(socket);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Clock& clock;
  int64_t deadline_ms;
  int wake_fd;  // -1: none
  int socket = -1;
  bool closed_early = false;  // clamd closed its end while we were sending
  std::string failure;        // why the step failed; empty while all goes well
};

std::string Errno(std::string_view what) { return std::string(what) + ": " + strerror(errno); }

// Waits until the socket is ready for events, up to the deadline; false when it is not.
bool Ready(Session& session, short events) {
  for (;;) {
    const int64_t left = session.deadline_ms - session.clock.MonotonicMs();
    if (left <= 0) break;
    pollfd looks[2] = {{session.socket, events, 0}, {session.wake_fd, POLLIN, 0}};
    const int ready =
        poll(looks, session.wake_fd >= 0 ? 2 : 1, static_cast<int>(std::min<int64_t>(left, 100)));
    if (ready > 0 && session.wake_fd >= 0 && looks[1].revents != 0) {
      session.failure = "the run was asked to end";
      return false;
    }
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) {
      session.failure = Errno("clamd's socket");
      return false;
    }
  }
  session.failure = "clamd did not answer in time";
  return false;
}

bool Connect(Session& session, const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    session.failure = "clamd's socket path is too long";
    return false;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  if (connect(session.socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
    return true;
  if (errno != EINPROGRESS && errno != EAGAIN) {
    session.failure = errno == ENOENT ? "clamd is not at " + path : Errno("clamd at " + path);
    return false;
  }
  if (!Ready(session, POLLOUT)) return false;
  int error = 0;
  socklen_t size = sizeof error;
  getsockopt(session.socket, SOL_SOCKET, SO_ERROR, &error, &size);
  if (error == 0) return true;
  errno = error;
  session.failure = Errno("clamd at " + path);
  return false;
}

// Sends all of bytes, with the descriptor fd (SCM_RIGHTS) on the first when fd >= 0.
// *refused: the descriptor could not pass.
bool Send(Session& session, std::string_view bytes, int fd = -1, bool* refused = nullptr) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    if (!Ready(session, POLLOUT)) return false;
    iovec part{const_cast<char*>(bytes.data() + sent), bytes.size() - sent};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
    if (fd >= 0 && sent == 0) {
      message.msg_control = control.data();
      message.msg_controllen = control.size();
      cmsghdr* header = CMSG_FIRSTHDR(&message);
      header->cmsg_level = SOL_SOCKET;
      header->cmsg_type = SCM_RIGHTS;
      header->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    }
    const ssize_t done = sendmsg(session.socket, &message, MSG_NOSIGNAL);
    if (done < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      session.closed_early = errno == EPIPE || errno == ECONNRESET;
      if (fd >= 0 && sent == 0 && refused != nullptr && !session.closed_early) *refused = true;
      session.failure = Errno("clamd's socket");
      return false;
    }
    sent += static_cast<size_t>(done);
  }
  return true;
}

// clamd's reply: up to its closing NUL, or the end of the connection.
bool Reply(Session& session, std::string& reply) {
  reply.clear();
  while (reply.size() < kReplyMax) {
    if (!Ready(session, POLLIN)) return false;
    char block[512];
    const ssize_t got = recv(session.socket, block, sizeof block, 0);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      session.failure = Errno("clamd's socket");
      return false;
    }
    if (got == 0) break;
    reply.append(block, static_cast<size_t>(got));
    if (reply.find('\0') != std::string::npos) break;
  }
  reply = reply.substr(0, reply.find('\0'));
  if (reply.empty()) {
    session.failure = "clamd closed the connection without an answer";
    return false;
  }
  return true;
}

// "fd[10]: Eicar-Signature FOUND", "stream: OK", "fd[10]: Can't open file ERROR".
ScanResult ReadReply(std::string_view reply) {
  while (!reply.empty() && (reply.back() == '\n' || reply.back() == ' ')) reply.remove_suffix(1);
  const size_t colon = reply.find(": ");
  std::string_view said = colon == std::string_view::npos ? reply : reply.substr(colon + 2);
  if (said == "OK") return {ScanVerdict::kClean, {}};
  constexpr std::string_view kFound = " FOUND";
  if (said.ends_with(kFound)) {
    said.remove_suffix(kFound.size());
    return {ScanVerdict::kFound, ScanDetail(said)};
  }
  constexpr std::string_view kError = " ERROR";
  if (said.ends_with(kError)) said.remove_suffix(kError.size());
  return {ScanVerdict::kUnscannable, ScanDetail("clamd: " + std::string(said))};
}

bool Open(Session& session, const std::string& path) {
  session.socket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (session.socket < 0) {
    session.failure = Errno("a socket for clamd");
    return false;
  }
  return Connect(session, path);
}

// The bytes of file, in chunks each led by its length (4 bytes, most significant first),
// then a chunk of length 0.
bool Stream(Session& session, int file) {
  std::string chunk(4 + kChunk, '\0');
  for (;;) {
    const ssize_t got = read(file, chunk.data() + 4, kChunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      session.failure = Errno("the upload could not be read");
      return false;
    }
    const auto size = static_cast<uint32_t>(got);
    for (int i = 0; i < 4; ++i) chunk[i] = static_cast<char>(size >> (24 - 8 * i));
    // clamd closes a stream past its StreamMaxLength once it has said so: its reply tells.
    if (!Send(session, std::string_view(chunk.data(), 4 + size))) return session.closed_early;
    if (got == 0) return true;
  }
}

}  // namespace

bool ClamdScanner::SocketPresent(const std::string& socket) {
  struct stat status {};
  return lstat(socket.c_str(), &status) == 0;
}

ScanResult ClamdScanner::Scan(const std::string& host_path) {
  const Descriptor file(open(host_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return {ScanVerdict::kUnscannable, ScanDetail(Errno("the upload"))};
  const int64_t deadline = clock_.MonotonicMs() + settings_.timeout_ms;
  std::string reply;
  if (!settings_.stream) {
    Session session(clock_, deadline, settings_.wake_fd);
    bool refused = false;
    if (Open(session, settings_.socket) && Send(session, std::string_view("zFILDES\0", 8)) &&
        Send(session, std::string_view("\0", 1), file.get(), &refused) && Reply(session, reply)) {
      // A clamd that got no descriptor (a socket forwarded from elsewhere) says so.
      if (reply.find("No file descriptor received") == std::string::npos) return ReadReply(reply);
      refused = true;
    }
    // A socket that passes no descriptor still takes the bytes.
    if (!refused) return {ScanVerdict::kUnscannable, ScanDetail(session.failure)};
  }
  Session session(clock_, deadline, settings_.wake_fd);
  if (Open(session, settings_.socket) && Send(session, std::string_view("zINSTREAM\0", 10)) &&
      Stream(session, file.get()) && Reply(session, reply))
    return ReadReply(reply);
  return {ScanVerdict::kUnscannable, ScanDetail(session.failure)};
}
