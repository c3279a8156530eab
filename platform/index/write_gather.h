// Writes that each begin where the one before ended, kept in memory and made as one
// write: SQLite writes its rollback journal a page at a time in three writes (the page's
// number, its bytes, their checksum), each a system call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class WriteGather {
 public:
  // write(bytes, size, offset): one write made; its SQLite result code (0: done).
  using Write = std::function<int(const void* bytes, size_t size, int64_t offset)>;
  explicit WriteGather(Write write) : write_(std::move(write)) {}

  // A write that does not follow those kept makes them first. A failure of a write made
  // here is answered now, one of a write kept at the next Flush.
  int Add(const void* bytes, size_t size, int64_t offset);
  // Makes the writes kept, in writes of at most kMaxWrite bytes; the first failure's
  // result. Nothing is kept after it.
  int Flush();
  // How far the writes kept reach (offset past their end); 0 with none kept.
  int64_t End() const;

  // Past this many bytes kept they are made at once.
  static constexpr size_t kMaxKept = size_t{1} << 20;
  // The most one write is given: SQLite's own file methods write no more than 128 KiB
  // at once.
  static constexpr size_t kMaxWrite = size_t{64} << 10;

 private:
  Write write_;
  std::string kept_;
  int64_t start_ = 0;
};
