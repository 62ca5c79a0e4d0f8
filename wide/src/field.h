// Internals of the convergence check and the path and glide record
// searches, open to tests and benchmarks: each shortcut can be switched off.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "hailstone/field.h"
#include "trajectory.h"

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

// Residues r mod 2^k, with T as in trajectory.h and N = 2^k a + r: while
// i <= k, T^i(N) = 3^c(i) 2^(k-i) a + T^i(r). Against N = 2^k a + r the
// difference is a (3^c 2^(k-i) - 2^k) + (T^i(r) - r), and |T^i(r) - r| is
// small against the slope term's 2^(k-i) |3^c - 2^i| >= 1, so from some
// a on (aSafe, computed exactly when the table is built) the sign of
// 3^c(i) - 2^i alone says whether T^i(N) < N. A residue whose first k
// steps have a first i with 3^c(i) < 2^i falls below its start at that
// i for every a >= aSafe, after i + c Collatz steps; the others survive
// their first k steps above their start, and the table takes them there at
// once.
struct ConvergenceSieve {
  unsigned bits = 0;
  U128 aSafe = 1;
  TableVector<uint32_t> survivors;  // ascending
  // For each survivor: T^k(r) << 7 | (last of the k steps odd) << 6 | c.
  TableVector<uint64_t> jump;
  // runStarts[j]: the first survivor at or past j 2^12 (bits >= 12), so
  // that a scan of 2^12 N finds where its survivors end without reading
  // them twice.
  TableVector<uint32_t> runStarts;
  // Longest glide of a residue that falls within its first k steps.
  uint64_t longestSkippedGlide = 0;
  // 3^f 2^(k-f), f the most odd steps of a residue that falls within k:
  // such an N's values until it falls, and every 3v+1 among them, are at
  // most 2 (a+2) dropSlope. For N = 2^i A + s (s < 2^i, A + 1 <= 2^(k-i)
  // (a+1)), T^i(N) = 3^c A + T^i(s) with T^i(s) < 3^c (1 + 2^-c), so
  // T^i(N) < 3^c 2^(k-i) (a+2), and c <= min(i, f) makes that largest at
  // i = f; each 3v+1 before the fall is twice the value after it.
  uint64_t dropSlope = 1;
};

inline constexpr unsigned kMaxConvergenceBits = 32;
// Larger tables are made from the one 6 levels smaller (see field.cpp).
inline constexpr unsigned kLevelBuildBits = 22;
// Built once per size, on `threads` threads, and kept.
const ConvergenceSieve& GetConvergenceSieve(unsigned bits, unsigned threads = 0);
ConvergenceSieve BuildConvergenceSieve(unsigned bits, unsigned threads = 1);
// Level by level at any size, without its runStarts: what tests compare
// the larger tables with.
ConvergenceSieve BuildSieveByLevels(unsigned bits, unsigned threads = 1);

// The survivors of a 2^k sieve taken L levels further, as the 2^(k+L)
// sieve would, without its table: bit j of masks[i] says whether
// survivors[i] + j 2^k still has not fallen after k + L steps. The lifts
// of a survivor are its N in one block of 2^(k+L), N >> k = 2^L a' + j, so
// a block finds its own in the same pass over the 2^k table. aSafe,
// longestSkippedGlide and dropSlope are ConvergenceSieve's for k + L, for
// the residues that fall in the last L levels; aSafe bounds a'.
struct SieveLift {
  unsigned bits = 0;  // L
  U128 aSafe = 1;
  uint64_t longestSkippedGlide = 0;
  uint64_t dropSlope = 1;
  TableVector<uint64_t> masks;

  // The bit of a mask for the block of N with N >> k = a.
  unsigned BitOf(const U128& a) const {
    return static_cast<unsigned>(static_cast<uint64_t>(a) & ((uint64_t{1} << bits) - 1));
  }
};

inline constexpr unsigned kMaxLiftBits = 6;          // a mask in one word
inline constexpr unsigned kMaxLiftedSieveBits = 34;  // every slope below 2^63
const SieveLift& GetSieveLift(unsigned sieveBits, unsigned liftBits, unsigned threads = 0);
SieveLift BuildSieveLift(const ConvergenceSieve& sieve, unsigned liftBits, unsigned threads = 1);

struct FieldShortcuts {
  unsigned sieveBits = 0;  // 0: no sieve
  bool jump = true;        // survivors start k steps on, from the table
  bool mod9 = true;        // check only: 3q+2 and 9q+4 go with a smaller N of the range
  unsigned liftBits = 0;   // check only: the sieve's survivors lifted this many levels
};

// The sieve size the public searches pick for a range of `count` N, and
// the lift the check adds to it.
unsigned DefaultSieveBits(const U128& count);
unsigned DefaultLiftBits(unsigned sieveBits);

// floor <= lo: where the 3q+2 and 9q+4 witnesses may lie (VerifyPart);
// lo by default. ceiling >= hi: the whole range's end, up to which the N
// that a witness of lo..hi left undecided are named here (hi by default).
VerifyResult VerifyWith(const U128& lo, const U128& hi, const FieldOptions& options,
                        const FieldShortcuts& shortcuts, const U128& floor = 0,
                        const U128& ceiling = 0);
std::vector<GlideRecord> GlideRecordsWith(uint64_t lo, uint64_t hi, const FieldOptions& options,
                                          const FieldShortcuts& shortcuts);
// floor <= lo: the N below lo that count as smaller N of the range (see
// PathRecordsOfPart); lo by default.
std::vector<PathRecord> PathRecordsWith(uint64_t lo, uint64_t hi, const FieldOptions& options,
                                        const FieldShortcuts& shortcuts, uint64_t floor = 0);

U128 FromBig(const BigInt& v);

inline uint64_t Low64(const U128& v) { return static_cast<uint64_t>(v); }
inline uint64_t High64(const U128& v) { return static_cast<uint64_t>(v >> 64); }
inline unsigned TrailingZeros(const U128& v) {
  const uint64_t low = Low64(v);
  return low != 0 ? static_cast<unsigned>(std::countr_zero(low))
                  : 64 + static_cast<unsigned>(std::countr_zero(High64(v)));
}
inline unsigned BitWidth(const U128& v) {
  const uint64_t high = High64(v);
  return high != 0 ? 64 + static_cast<unsigned>(std::bit_width(high))
                   : static_cast<unsigned>(std::bit_width(Low64(v)));
}

// Largest v with 3v + 1 < 2^128.
inline const U128 kMaxTripled = (~U128{0} - 1) / 3;

enum class Stop { kBelow, kLimit, kOverflow };

// All the halvings of an even v >= n at once. They fall steadily, so the
// first value below n is among them exactly when the last one is: then v
// becomes it, stop says whether the glide passed limit, and the walk ends
// (true).
inline bool Halve(const U128& n, U128& v, uint64_t& steps, uint64_t limit, Stop& stop) {
  const unsigned zeros = TrailingZeros(v);
  const U128 odd = v >> zeros;
  if (odd >= n) {
    v = odd;
    steps += zeros;
    return false;
  }
  // v >> t < n from t = width(v) - width(n) + 1 on, and maybe at one less.
  const unsigned d = BitWidth(v) - BitWidth(n);
  const unsigned t = (v >> d) >= n ? d + 1 : d;
  v >>= t;
  steps += t;
  stop = steps > limit ? Stop::kLimit : Stop::kBelow;
  return true;
}

// Follows v, a value of n's trajectory `steps` steps on and not below n,
// to the first value below n: v becomes it and steps its glide. With
// kHigh, high takes the largest 3v+1 met (the only values that can top
// what came before). kOverflow leaves the walk where 3v+1 would pass
// 2^128; kLimit means the glide is longer than limit.
template <bool kHigh>
inline Stop WalkBelow(const U128& n, U128& v, uint64_t& steps, U128& high, uint64_t limit) {
  Stop stop = Stop::kBelow;
  for (;;) {
    if ((Low64(v) & 1) == 0) {
      if (Halve(n, v, steps, limit, stop)) return stop;
    }
    if (steps >= limit) return Stop::kLimit;
    if (v > kMaxTripled) return Stop::kOverflow;
    v = 3 * v + 1;
    ++steps;
    if constexpr (kHigh) {
      if (v > high) high = v;
    }
  }
}

// Many steps at once, as trajectory.h's strides, for walks that must see
// the first value below their start and the highest value: the stride
// from v = 2^K A + R passes T^i(v) = 3^c(i) 2^(K-i) A + T^i(R) for i <= K,
// so (1) no value in it is below minSlope(R) A, (2) the one at the i of
// minSlope (one i: no two i share a 3^c 2^(K-i)) is minSlope A + minRest,
// and (3) none, nor any 3v+1 among them, is above 2 (3^K A + 3^K) (as
// T^i(R) < 3^K). A stride whose bounds show no value below n and none
// above the highest so far is taken in one step; any other goes on by one
// odd step and its halvings.
inline constexpr unsigned kWalkStrideBits = 14;

// 3^0 .. 3^34: every odd count a stride, a sieve of up to 2^32 or a lifted
// one of up to 2^34 can have.
inline constexpr std::array<uint64_t, kMaxLiftedSieveBits + 1> kPow3 = [] {
  std::array<uint64_t, kMaxLiftedSieveBits + 1> p{};
  p[0] = 1;
  for (size_t c = 1; c < p.size(); ++c) p[c] = 3 * p[c - 1];
  return p;
}();
static_assert(kWalkStrideBits <= kMaxConvergenceBits && kMaxConvergenceBits <= kMaxLiftedSieveBits);

struct WalkStride {
  uint32_t end;       // T^K(R) << 5 | c
  uint32_t minSlope;  // min over 1 <= i <= K of 3^c(i) 2^(K-i)
  uint32_t minRest;   // T^i(R) at that i
};

const std::vector<WalkStride>& GetWalkStrides();

// As WalkBelow, taking strides where it can. High values need not be seen
// below `quiet`: a stride from A < quiet has none above high (quiet is
// high / (2 3^K) or less; 0 to see all). Without kExactFall, for a walk
// that needs only its highest value and a glide within limit: a stride
// from A < quiet whose value at the i of minSlope is below n ends the
// walk there (kBelow, with v and steps past the fall: the glide is at most
// steps), as nothing in it tops high.
template <bool kHigh, bool kExactFall = true>
inline Stop WalkBelowFast(const U128& n, U128& v, uint64_t& steps, U128& high, const U128& quiet,
                          uint64_t limit, const WalkStride* strides) {
  constexpr unsigned kK = kWalkStrideBits;
  constexpr uint32_t kMask = (uint32_t{1} << kK) - 1;
  // Below 2^100 no stride can pass 2^128: 3^K < 2^23.
  while ((High64(v) >> 36) == 0) {
    const WalkStride s = strides[Low64(v) & kMask];
    const unsigned c = s.end & 31;
    if (steps + kK + c > limit) break;
    const U128 a = v >> kK;
    const bool loud = kHigh && a >= quiet;
    if (loud || (a < n && a * s.minSlope < n)) {
      if constexpr (!kExactFall) {
        if (!loud && a * s.minSlope + s.minRest < n) {
          v = a * kPow3[c] + (s.end >> 5);
          steps += kK + c;
          return Stop::kBelow;
        }
      }
      // One odd step and the halvings after it, exactly, then try again.
      if ((Low64(v) & 1) != 0) {
        v = 3 * v + 1;
        ++steps;
        if constexpr (kHigh) {
          if (v > high) high = v;
        }
      }
      Stop stop = Stop::kBelow;
      if (Halve(n, v, steps, limit, stop)) return stop;
      continue;
    }
    v = a * kPow3[c] + (s.end >> 5);
    steps += kK + c;
  }
  return WalkBelow<kHigh>(n, v, steps, high, limit);
}

// The quiet bound for a highest value so far.
inline U128 QuietBelow(const U128& high) {
  constexpr uint64_t kCeiling = 2 * kPow3[kWalkStrideBits];
  return high / kCeiling;
}

}  // namespace hailstone::wide::detail
