// A whole file written so that no reader ever sees it half done, nor a killed writer
// leaves it so: the bytes go to a temporary file in the same directory, which is flushed
// to the disk and then renamed over the path; the directory is flushed last. A reader
// sees the old file or the new one. A kill before the rename can leave the temporary
// file (".NAME.XXXXXX", hidden) behind.
#pragma once

#include <string>
#include <string_view>

class FileReplacer {
 public:
  virtual ~FileReplacer() = default;
  // 0 or the errno value of the failure; on an error the path keeps what it held.
  [[nodiscard]] virtual int Replace(const std::string& path, std::string_view bytes) = 0;
};

class RealFileReplacer : public FileReplacer {
 public:
  [[nodiscard]] int Replace(const std::string& path, std::string_view bytes) override;
};
