// The wide engine's fast path: strides of many steps on 128-bit values,
// finished by a table of small N, with every overflow caught.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hailstone/wide.h"

namespace hailstone::wide::detail {

// x86-64 GCC has a native 128-bit integer; 32-bit targets get Boost's fixed
// one, slower but just as exact.
#ifdef __SIZEOF_INT128__
__extension__ typedef unsigned __int128 U128;
#else
using U128 = boost::multiprecision::uint128_t;
#endif

BigInt ToBig(const U128& v);

// T(v) = v/2 for even v, (3v+1)/2 for odd v: one T-step is one Collatz step
// or, for odd v, two. Write v = 2^K a + r with 0 <= r < 2^K. While j < K,
// T^j(v) = 3^c(j) 2^(K-j) a + T^j(r), where c(j) counts the odd values among
// r, T(r), ..., T^(j-1)(r): the first term is even, so T^j(v) and T^j(r)
// have the same parity and the next step treats both alike. Hence
// T^K(v) = 3^c a + T^K(r), reached in K + c Collatz steps, for every a.
inline constexpr unsigned kStrideBits = 16;

// No T-step more than halves a value (T(v) >= v/2), so T^j(v) >= v/2^j > 1 for
// j < K once v > 2^(K-1): a stride from such v passes no value <= 1 before
// its end. Strides are taken only from v >= 2^kSmallBits > 2^(K-1), and the
// table of small N finishes every trajectory below that.
inline constexpr unsigned kSmallBits = 22;
static_assert(kSmallBits >= kStrideBits);
inline constexpr uint64_t kSmallEnd = uint64_t{1} << kSmallBits;

// T^k(r) and the count of odd values among r, T(r), ..., T^(k-1)(r),
// for small r: the start of a stride's or a sieve's table entry.
struct Ending {
  uint64_t value;
  uint32_t odd;
};
inline Ending TSteps(uint64_t r, unsigned k) {
  Ending e{r, 0};
  for (unsigned j = 0; j < k; ++j) {
    if ((e.value & 1) != 0) {
      e.value = (3 * e.value + 1) / 2;
      ++e.odd;
    } else {
      e.value /= 2;
    }
  }
  return e;
}

struct Tables {
  // T^K(r) << 5 | c for each r < 2^K: T^K(r) < 3^K < 2^26, as T(v) + 1 <=
  // 3(v + 1)/2, and c <= K < 32.
  std::vector<uint32_t> stride;
  std::array<uint64_t, kStrideBits + 1> pow3{};
  // Cycle length of every N < 2^kSmallBits (0 and 1 both 1); the longest
  // there is far below 2^16.
  std::vector<uint16_t> small;
};

// Built on first use, once, whichever thread asks first.
const Tables& GetTables();

// Largest a for which 3^c a + T^K(r) < 2^capBits for every r, for each c.
template <unsigned kCapBits>
const std::array<U128, kStrideBits + 1>& StrideLimits() {
  static const std::array<U128, kStrideBits + 1> limits = [] {
    std::array<U128, kStrideBits + 1> result{};
    U128 cap = ~U128{0};
    if constexpr (kCapBits < 128) cap = (U128{1} << kCapBits) - 1;
    uint64_t pow3K = 1;
    for (unsigned i = 0; i < kStrideBits; ++i) pow3K *= 3;
    uint64_t pow3 = 1;
    for (unsigned c = 0; c <= kStrideBits; ++c, pow3 *= 3) {
      result[c] = (cap - pow3K) / pow3;
    }
    return result;
  }();
  return limits;
}

// Cycle length of v, `steps` Collatz steps after the N it came from (the
// result counts those too). Values stay below 2^kCapBits in 128-bit
// arithmetic; a stride that could pass that goes on in multiprecision.
// Production uses 128; tests use smaller caps to run the fallback for real.
template <unsigned kCapBits>
uint32_t FollowCapped(U128 v, uint32_t steps, const Tables& tables) {
  static_assert(kCapBits >= 40 && kCapBits <= 128);
  constexpr uint32_t kMask = (uint32_t{1} << kStrideBits) - 1;
  // From v < 2^64, a < 2^48 and 3^c a + T^K(r) < 3^16 2^48 + 3^16 < 2^75:
  // no limit to check below a cap of 75 bits or more.
  constexpr bool kCheck64 = kCapBits < 75;
  const std::array<U128, kStrideBits + 1>& limit = StrideLimits<kCapBits>();
  const uint32_t* stride = tables.stride.data();
  const uint64_t* pow3 = tables.pow3.data();
  for (;;) {
    if (static_cast<uint64_t>(v >> 64) == 0) {
      const auto x = static_cast<uint64_t>(v);
      if (x < kSmallEnd) return steps + tables.small[x];
      const uint32_t e = stride[x & kMask];
      const uint32_t c = e & 31;
      const uint64_t a = x >> kStrideBits;
      if (kCheck64 && U128{a} > limit[c]) break;
      v = U128{a} * pow3[c] + (e >> 5);
      steps += kStrideBits + c;
    } else {
      const uint32_t e = stride[static_cast<uint32_t>(v) & kMask];
      const uint32_t c = e & 31;
      const U128 a = v >> kStrideBits;
      if (a > limit[c]) break;
      v = a * pow3[c] + (e >> 5);
      steps += kStrideBits + c;
    }
  }
  return steps + static_cast<uint32_t>(CycleLength(ToBig(v)));
}

inline uint32_t Follow(uint64_t n, const Tables& tables) {
  return FollowCapped<128>(U128{n}, 0, tables);
}

// Lengths of count N at once, in lanes of independent trajectories, so the
// table loads and multiplies of one hide the latency of another. A lane
// whose value would pass 2^64 finishes alone on the 128-bit path: from
// x < 2^64, a = x >> K < 2^48 and 3^c a + T^K(r) < 2^75, exact in 128 bits.
template <unsigned kLanes>
void FollowMany(const uint64_t* ns, uint32_t* lengths, size_t count, const Tables& tables) {
  constexpr uint32_t kMask = (uint32_t{1} << kStrideBits) - 1;
  const uint32_t* stride = tables.stride.data();
  const uint64_t* pow3 = tables.pow3.data();
  const uint16_t* small = tables.small.data();
  uint64_t v[kLanes];
  uint32_t steps[kLanes];
  size_t which[kLanes];
  unsigned active = 0;
  size_t next = 0;
  // Starts lane k on the next N that needs a stride; N below the table's
  // end are answered at once.
  auto load = [&](unsigned k) {
    while (next < count) {
      const uint64_t n = ns[next];
      if (n < kSmallEnd) {
        lengths[next++] = small[n];
        continue;
      }
      v[k] = n;
      steps[k] = 0;
      which[k] = next++;
      return true;
    }
    return false;
  };
  unsigned lanes = 0;
  for (; lanes < kLanes && load(lanes); ++lanes) {
  }
  active = lanes;
  while (active > 0) {
    for (unsigned k = 0; k < lanes; ++k) {
      if (which[k] == SIZE_MAX) continue;
      const uint64_t x = v[k];
      const uint32_t e = stride[x & kMask];
      const uint32_t c = e & 31;
      const U128 y = U128{x >> kStrideBits} * pow3[c] + (e >> 5);
      const uint32_t s = steps[k] + kStrideBits + c;
      uint32_t length = 0;
      if (static_cast<uint64_t>(y >> 64) != 0) {
        length = FollowCapped<128>(y, s, tables);
      } else if (static_cast<uint64_t>(y) < kSmallEnd) {
        length = s + small[static_cast<uint64_t>(y)];
      } else {
        v[k] = static_cast<uint64_t>(y);
        steps[k] = s;
        continue;
      }
      lengths[which[k]] = length;
      if (!load(k)) {
        which[k] = SIZE_MAX;
        --active;
      }
    }
  }
}

}  // namespace hailstone::wide::detail
