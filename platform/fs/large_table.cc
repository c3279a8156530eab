#include "platform/fs/large_table.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

bool Large(size_t size) { return size >= kHugePage; }

}  // namespace

void* AllocateLargeTable(size_t size) {
  if (!Large(size)) return ::operator new(size);
  const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
  void* table = std::aligned_alloc(kHugePage, rounded);
  if (table == nullptr) throw std::bad_alloc();
  // Only a request: a kernel that gives none (or is told never to) gives small pages.
  madvise(table, rounded, MADV_HUGEPAGE);
  return table;
}

void FreeLargeTable(void* table, size_t size) {
  if (Large(size)) {
    std::free(table);
  } else {
    ::operator delete(table);
  }
}
