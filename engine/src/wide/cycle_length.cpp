/*
 * Counts the values of a trajectory that may outgrow 64 bits. ForEachValue walks it in BigInt and
 * CycleLength counts the visits; CycleLength64 counts in 128 bits and hands the rest to
 * CycleLength once 3v+1 would not fit.
 */
#include "hailstone/wide.h"

namespace hailstone::wide {
namespace {

// x86-64 GCC has a native 128-bit integer; 32-bit targets get Boost's fixed
// one, slower but just as exact.
#ifdef __SIZEOF_INT128__
__extension__ typedef unsigned __int128 U128;
BigInt ToBig(U128 v) {
  BigInt big = static_cast<uint64_t>(v >> 64);
  big <<= 64;
  big += static_cast<uint64_t>(v);
  return big;
}
#else
using U128 = boost::multiprecision::uint128_t;
BigInt ToBig(const U128& v) { return BigInt(v); }
#endif

}  // namespace

// n itself is visited before any step, so n <= 1 gets exactly one visit. A visit that returns
// false ends the walk.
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
  uint64_t length = 0;
  ForEachValue(n, [&](const BigInt&) {
    ++length;
    return true;
  });
  return length;
}

uint32_t CycleLength64(uint64_t n) {
  const U128 kMax = ~U128{0};
  U128 v = n;
  uint32_t length = 1;
  while (v > 1) {
    if ((v & 1) != 0) {
      if (v > (kMax - 1) / 3) {
        // v is already in length and CycleLength counts it again, hence the minus 1: 5 values up
        // to v and 10 from v on make 14.
        return length - 1 + static_cast<uint32_t>(CycleLength(ToBig(v)));
      }
      v = 3 * v + 1;
    } else {
      v >>= 1;
    }
    ++length;
  }
  return length;
}

}  // namespace hailstone::wide
