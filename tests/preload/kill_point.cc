// Preloaded into the program by end-to-end tests (RunSpec::kill_at): the process kills
// itself with SIGKILL at one chosen system call, so a test ends a run at an exact point of
// its work however loaded the machine is. TAMBERLO_KILL_AT holds "WHEN CALL N [NAME]":
// WHEN is before or after, CALL is rename (renameat2) or pwrite, N counts the calls from 1,
// and NAME, when given, counts only renames whose new name ends in that component.
#include <dlfcn.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct KillPoint {
  bool set = false;
  bool after = false;
  char call[16] = {};
  int nth = 0;
  char name[256] = {};
  int seen = 0;
};

KillPoint Parse() {
  KillPoint point;
  const char* spec = std::getenv("TAMBERLO_KILL_AT");
  char when[16] = {};
  if (spec == nullptr ||
      std::sscanf(spec, "%15s %15s %d %255s", when, point.call, &point.nth, point.name) < 3) {
    return point;
  }
  point.set = true;
  point.after = std::strcmp(when, "after") == 0;
  return point;
}

KillPoint& Point() {
  static KillPoint point = Parse();
  return point;
}

const char* LastComponent(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// True when this call is the one to die at.
bool Chosen(const char* call, const char* path) {
  KillPoint& point = Point();
  if (!point.set || std::strcmp(point.call, call) != 0) return false;
  if (point.name[0] != '\0' && (path == nullptr || std::strcmp(LastComponent(path), point.name)))
    return false;
  return ++point.seen == point.nth;
}

void Die() {
  kill(getpid(), SIGKILL);
  for (;;) pause();
}

template <typename F>
F Next(const char* symbol) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, symbol));
}

}  // namespace

extern "C" {

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  using Fn = int (*)(int, const char*, int, const char*, unsigned);
  static Fn next = Next<Fn>("renameat2");
  bool chosen = Chosen("rename", to);
  if (chosen && !Point().after) Die();
  int result = next(from_dir, from, to_dir, to, flags);
  if (chosen) Die();
  return result;
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
  using Fn = ssize_t (*)(int, const void*, size_t, off_t);
  static Fn next = Next<Fn>("pwrite64");
  bool chosen = Chosen("pwrite", nullptr);
  if (chosen && !Point().after) Die();
  ssize_t result = next(fd, data, size, offset);
  if (chosen) Die();
  return result;
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  return pwrite64(fd, data, size, offset);
}

}  // extern "C"
