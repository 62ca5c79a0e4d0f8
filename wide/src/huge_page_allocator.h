// An allocator for the sieve's large tables.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace hailstone::wide::detail {

// The sieve's tables run to tens of MB, made anew by every process (each
// part of a sharded check): in 4 KB pages the faults of their first touch
// cost more than the build's own work, so large ones ask Linux for 2 MB
// pages. Elsewhere, and below 1 MB, plain new.
template <class T>
struct HugePageAllocator {
  using value_type = T;
  static constexpr size_t kHuge = size_t{2} << 20;
  HugePageAllocator() = default;
  template <class U>
  HugePageAllocator(const HugePageAllocator<U>&) {}
  static bool Large(size_t n) { return n * sizeof(T) >= (size_t{1} << 20); }
  T* allocate(size_t n) {
#if defined(__linux__)
    if (Large(n)) {
      const size_t bytes = (n * sizeof(T) + kHuge - 1) / kHuge * kHuge;
      void* p = std::aligned_alloc(kHuge, bytes);
      if (p == nullptr) throw std::bad_alloc();
      madvise(p, bytes, MADV_HUGEPAGE);  // a hint: 4 KB pages if refused
      return static_cast<T*>(p);
    }
#endif
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, [[maybe_unused]] size_t n) {
#if defined(__linux__)
    if (Large(n)) {
      std::free(p);
      return;
    }
#endif
    ::operator delete(p);
  }
  // resize leaves new elements of plain types unset: the threads that
  // fill a table touch its pages first, not one thread writing zeros.
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) {
      ::new (static_cast<void*>(p)) U;
    } else {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  }
  template <class U>
  bool operator==(const HugePageAllocator<U>&) const {
    return true;
  }
};

template <class T>
using TableVector = std::vector<T, HugePageAllocator<T>>;

}  // namespace hailstone::wide::detail
