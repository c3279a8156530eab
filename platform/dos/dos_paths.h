// DOS paths on the host: a DOS path split into its parts, and the host directory that
// its directories name, each resolved once and kept, as every file of a run is named
// under the same few directories.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/fs/file_system.h"

class DosIndexes;

// A DOS path split into its directories and its last component. "\" and "/" separate;
// a drive prefix ("C:") is dropped, as the host has one drive; a relative path starts at
// the host current directory; "." and ".." are applied to the directories as written.
struct DosPath {
  std::vector<std::string> dirs;  // from the root
  std::string last;               // empty when the path ends in a separator
};
DosPath SplitDosPath(std::string_view dos_path, const std::string& current_dir);

std::string JoinHostPath(const std::string& dir, std::string_view name);

class DosPaths {
 public:
  // A directory not found by its exact spelling is looked up in its parent's index.
  DosPaths(FileSystem& fs, DosIndexes& indexes) : fs_(fs), indexes_(indexes) {}

  std::string current_dir = "/";  // host path

  // The host directory that the DOS directories name, each resolved case-insensitively
  // (exact spelling first); 3 when one does not exist (or may not be looked into), the
  // file system's own error when it could not tell (a read fault, 161).
  [[nodiscard]] int ResolveDir(const std::vector<std::string>& dirs, std::string* host_dir);
  // The host directory of a DOS path's directories and its last component, as
  // SplitDosPath and ResolveDir give them. Each directory as written is resolved once,
  // as every file of a run is named under the same few; *host_dir stays valid until
  // ForgetDirs.
  [[nodiscard]] int ResolvePath(std::string_view dos_path, const std::string** host_dir,
                                std::string* last);
  // After a directory was moved: the resolved directories are forgotten.
  void ForgetDirs() {
    dirs_.clear();
    written_dirs_.clear();
    for (RecentDir& recent : recent_dirs_) recent = {};
  }

 private:
  FileSystem& fs_;
  DosIndexes& indexes_;
  std::unordered_map<std::string, std::string> dirs_;  // DOS directory -> host directory
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  // A DOS directory as written, separator at its end (a relative one after the current
  // directory and a NUL) -> host directory.
  std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> written_dirs_;
  struct RecentDir {
    const std::string* written = nullptr;  // a key of written_dirs_ and its directory
    const std::string* host = nullptr;
  };
  RecentDir recent_dirs_[2];  // ResolvePath's last two
  size_t next_recent_dir_ = 0;
  std::string relative_key_;  // ResolvePath's, kept for the next
};
