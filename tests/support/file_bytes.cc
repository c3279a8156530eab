/*
 * Copies whole files to and from strings in binary mode, so no byte is translated; a file that
 * cannot be opened reads as empty.
 */
#include "tests/support/file_bytes.h"

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

std::string ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
