/*
 * Adjoining writes pile up in one buffer that starts at start_; a gap, 1 MiB kept or Flush sends
 * it through write_.
 */
#include "platform/index/write_gather.h"

#include <algorithm>

int WriteGather::Add(const void* bytes, size_t size, int64_t offset) {
  if (!kept_.empty() && offset != start_ + static_cast<int64_t>(kept_.size())) {
    // If this fails, the new bytes are not kept either.
    if (const int rc = Flush()) return rc;
  }
  if (kept_.empty()) start_ = offset;
  kept_.append(static_cast<const char*>(bytes), size);
  return kept_.size() >= kMaxKept ? Flush() : 0;
}

int WriteGather::Flush() {
  int rc = 0;
  // 150 KiB kept goes out as 64, 64 and 22 KiB.
  for (size_t at = 0; at < kept_.size() && rc == 0; at += kMaxWrite) {
    rc = write_(kept_.data() + at, std::min(kMaxWrite, kept_.size() - at),
                start_ + static_cast<int64_t>(at));
  }
  kept_.clear();
  return rc;
}

int64_t WriteGather::End() const {
  return kept_.empty() ? 0 : start_ + static_cast<int64_t>(kept_.size());
}
