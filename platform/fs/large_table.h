// Memory for a large table that is met in no order (the hash table of a big directory):
// in huge pages where the kernel gives them on request, so that its random accesses do
// not miss the address cache at nearly every step, and are faulted in 512 times fewer.
#pragma once

#include <cstddef>

// Allocates size bytes (a multiple of huge pages when large); releases with the same size.
void* AllocateLargeTable(size_t size);
void FreeLargeTable(void* table, size_t size);

template <typename T>
struct LargeTableAllocator {
  using value_type = T;
  LargeTableAllocator() = default;
  template <typename U>
  LargeTableAllocator(const LargeTableAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(AllocateLargeTable(n * sizeof(T))); }
  void deallocate(T* table, size_t n) { FreeLargeTable(table, n * sizeof(T)); }
  template <typename U>
  bool operator==(const LargeTableAllocator<U>&) const {
    return true;
  }
};
