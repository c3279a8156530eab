// The whole-file writes that tests look at: each path with the bytes last written to it,
// every call in order; error (an errno value), when set, fails every call and writes nothing.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/file_replacer.h"

class FakeFileReplacer : public FileReplacer {
 public:
  std::map<std::string, std::string> files;
  std::vector<std::string> calls;  // the paths, in order
  int error = 0;

  int Replace(const std::string& path, std::string_view bytes) override {
    calls.push_back(path);
    if (error != 0) return error;
    files[path] = bytes;
    return 0;
  }
};
