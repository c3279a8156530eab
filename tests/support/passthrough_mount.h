// A FUSE passthrough of a directory (bindfs) at a mount point of its own, standing in for
// the same directory as another machine sees it over a network file system: what is done
// through the mount reaches the directory, and the mount's kernel caches what it was shown
// as a network client does. Unmounted (fusermount3 -u) when it goes, also when the test
// failed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class PassthroughMount {
 public:
  // The options of a network file system set up as the board needs it (NFS with working
  // locks and lookupcache=positive):
  //   --enable-lock-forwarding --multithreaded: record locks taken through the mount are
  //     taken of the backing files too, as NFS (NLM or v4) and SMB take them at the
  //     server; forwarding needs the multithreaded daemon, or a waiting lock stalls it.
  //   attr_timeout=30: sizes and times are cached for 30 seconds, as an NFS client caches
  //     a directory's (acdirmin). Taking a lock refreshes nothing here, so the program
  //     must ask the file system afresh where it counts, as it must on NFS.
  //   entry_timeout=30, negative_timeout=0: a name found is remembered, an absent one is
  //     looked up anew each time, as with lookupcache=positive.
  // Caching turned off would make the mount more coherent than any network client, and
  // hide what the program must not rely on.
  static std::vector<std::string> NetworkOptions();

  // Mounts backing at a new directory under the system's temporary directory.
  PassthroughMount(const std::filesystem::path& backing, const std::vector<std::string>& options);
  ~PassthroughMount();
  PassthroughMount(const PassthroughMount&) = delete;
  PassthroughMount& operator=(const PassthroughMount&) = delete;

  bool mounted() const { return mounted_; }
  // Why it could not be mounted (for GTEST_SKIP).
  const std::string& why_not() const { return why_not_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
  std::string why_not_;
};
