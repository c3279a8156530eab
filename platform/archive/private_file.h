// An inner archive that only the outside reader reads, written out for it: a file of the
// program's own name ("inner") in a directory of its own (mode 0700, made by mkdtemp), both
// removed when the PrivateFile goes. No name from an archive ever becomes part of a path.
#pragma once

#include <string>
#include <string_view>

class PrivateFile {
 public:
  PrivateFile(const std::string& base, std::string_view bytes);
  ~PrivateFile();
  PrivateFile(const PrivateFile&) = delete;
  PrivateFile& operator=(const PrivateFile&) = delete;

  bool made() const { return made_; }
  const std::string& path() const { return path_; }

 private:
  std::string directory_;
  std::string path_;
  bool made_ = false;
};
