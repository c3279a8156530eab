// A GlusterFS volume on this machine, standing for a file area that several machines
// share: glusterd started on loopback with a working directory of its own, a volume of
// one brick (or two, replicated) in a temporary directory with the options given, and
// client processes (`glusterfs`, FUSE) each mounting it at a directory of its own, as
// clients on separate machines would. Everything is torn down when it goes, also when the
// test failed: the mounts, the clients, the volume, the brick processes and glusterd.
//
// Only one glusterd can run on a machine (the CLI always talks to
// /var/run/glusterd.socket), so the volume holds a lock of /run/lock while it lives, and
// two test runs at once take turns. Where glusterd, its clients or FUSE cannot run, or
// another glusterd already runs here, it is not made, and why_not() says why.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

class GlusterVolume {
 public:
  using Settings = std::vector<std::pair<std::string, std::string>>;  // `volume set` pairs
  GlusterVolume(const Settings& settings, int clients, int replicas = 1);
  ~GlusterVolume();
  GlusterVolume(const GlusterVolume&) = delete;
  GlusterVolume& operator=(const GlusterVolume&) = delete;

  bool ready() const { return ready_; }
  const std::string& why_not() const { return why_not_; }
  // The clients' mount points.
  const std::vector<std::filesystem::path>& mounts() const { return mounts_; }
  // Where the first brick keeps the files (a volume of one brick holds them as they are):
  // what the volume holds, once the clients are gone.
  const std::filesystem::path& brick() const { return brick_; }
  // Unmounts every client and ends its process, so all they wrote is on the bricks.
  void Unmount();

 private:
  bool Start(const Settings& settings, int clients, int replicas);
  void Fail(const std::string& why);
  std::filesystem::path scratch_, brick_;
  std::string volume_;
  std::vector<std::filesystem::path> mounts_;
  std::vector<pid_t> client_pids_;
  pid_t glusterd_ = -1;
  int lock_fd_ = -1;
  bool created_ = false;
  bool ready_ = false;
  std::string why_not_;
};
