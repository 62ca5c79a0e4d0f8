#include "hailstone/wide.h"
#include "trajectory.h"

namespace hailstone::wide {

namespace detail {

#ifdef __SIZEOF_INT128__
BigInt ToBig(const U128& v) {
  BigInt big = static_cast<uint64_t>(v >> 64);
  big <<= 64;
  big += static_cast<uint64_t>(v);
  return big;
}
#else
BigInt ToBig(const U128& v) { return BigInt(v); }
#endif

namespace {

Tables BuildTables() {
  Tables t;
  t.pow3[0] = 1;
  for (unsigned c = 1; c <= kStrideBits; ++c) t.pow3[c] = 3 * t.pow3[c - 1];

  t.stride.resize(size_t{1} << kStrideBits);
  for (uint32_t r = 0; r < t.stride.size(); ++r) {
    const Ending e = TSteps(r, kStrideBits);
    t.stride[r] = static_cast<uint32_t>(e.value << 5) | e.odd;
  }

  // In increasing order, so each N finishes on a smaller N already known:
  // an even one after one step, an odd one once its values drop below it
  // (they do well before 2^64 for every N this small).
  t.small.resize(kSmallEnd);
  t.small[0] = 1;
  if (kSmallEnd > 1) t.small[1] = 1;
  for (uint64_t n = 2; n < kSmallEnd; ++n) {
    uint64_t v = n;
    uint32_t steps = 0;
    while (v >= n) {
      v = (v & 1) != 0 ? 3 * v + 1 : v / 2;
      ++steps;
    }
    t.small[n] = static_cast<uint16_t>(steps + t.small[v]);
  }
  return t;
}

}  // namespace

const Tables& GetTables() {
  static const Tables tables = BuildTables();
  return tables;
}

}  // namespace detail

void ForEachValue(const BigInt& n, const std::function<bool(const BigInt&)>& visit) {
  BigInt v = n;
  if (!visit(v)) return;
  while (v > 1) {
    if (boost::multiprecision::bit_test(v, 0)) {
      v = 3 * v + 1;
    } else {
      v >>= 1;
    }
    if (!visit(v)) return;
  }
}

uint64_t CycleLength(const BigInt& n) {
  if (n <= 1) return 1;
  // Runs of halvings at once: lsb finds how many follow each odd step.
  BigInt v = n;
  uint64_t length = 1;
  unsigned zeros = boost::multiprecision::lsb(v);
  v >>= zeros;
  length += zeros;
  while (v != 1) {
    v = 3 * v + 1;
    zeros = boost::multiprecision::lsb(v);
    v >>= zeros;
    length += 1 + zeros;
  }
  return length;
}

uint32_t CycleLength64(uint64_t n) { return detail::Follow(n, detail::GetTables()); }

}  // namespace hailstone::wide
