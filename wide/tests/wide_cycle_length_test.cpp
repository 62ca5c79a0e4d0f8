// Cycle lengths past 32 bits, each checked against the rule followed one
// step at a time in multiprecision.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "hailstone/wide.h"
#include "trajectory.h"

namespace hailstone::wide {
namespace {

// The rule as stated: one step at a time, counting values.
uint64_t Counted(const BigInt& n) {
  uint64_t count = 0;
  ForEachValue(n, [&](const BigInt&) {
    ++count;
    return true;
  });
  return count;
}

BigInt Highest(const BigInt& n) {
  BigInt top = n;
  ForEachValue(n, [&](const BigInt& v) {
    if (v > top) top = v;
    return true;
  });
  return top;
}

TEST(WideCycleLength, KnownValues) {
  struct Case {
    const char* n;
    uint64_t length;
  };
  const std::vector<Case> cases = {
      {"0", 1},
      {"1", 1},
      {"2", 2},
      {"22", 16},
      {"27", 112},
      {"837799", 525},
      {"-5", 1},
      {"670617279", 987},
      {"9780657630", 1133},
      {"1267650600228229401496703205376", 101},  // 2^100: halvings only
  };
  for (const Case& c : cases) {
    const BigInt n(c.n);
    EXPECT_EQ(CycleLength(n), c.length) << c.n;
    EXPECT_EQ(Counted(n), c.length) << c.n;
    if (n >= 0 && n <= UINT64_MAX) {
      EXPECT_EQ(CycleLength64(static_cast<uint64_t>(n)), c.length) << c.n;
    }
  }
}

TEST(WideCycleLength, SixtyFourBitNOfEverySize) {
  std::mt19937_64 rng(0x51de);
  std::vector<uint64_t> ns;
  for (unsigned bits = 1; bits <= 64; ++bits) {
    const uint64_t top = uint64_t{1} << (bits - 1);
    ns.push_back(top);
    ns.push_back(top - 1);
    ns.push_back(top + 1);
    for (int i = 0; i < 6; ++i) ns.push_back(top | (rng() & (top - 1)));
  }
  for (uint64_t d = 0; d < 64; ++d) {
    ns.push_back(UINT64_MAX - d);
    ns.push_back((uint64_t{1} << 63) + d);
    ns.push_back((uint64_t{1} << 63) - d);
  }
  for (uint64_t n : ns) EXPECT_EQ(CycleLength64(n), Counted(n)) << n;
}

// With a lower ceiling the multiprecision fallback runs for real. N =
// a 2^j - 1 climbs through j odd steps to a 3^j - 1 > 2^(cap+14) for the j
// used here; a stride grows a value less than 2^14-fold on the way
// ((3v+1)/2 <= 1.75v sixteen times, and 3v+1 is twice that), so some
// stride would end past the ceiling.
template <unsigned kCap>
void CheckCeiling(unsigned minJ, std::mt19937_64& rng) {
  constexpr unsigned kBits = kCap < 64 ? kCap : 64;  // of the N tried
  const detail::Tables& tables = detail::GetTables();
  std::vector<uint64_t> ns = {UINT64_MAX, (uint64_t{1} << (kBits - 1)) + 27};
  for (unsigned j = minJ; j < kBits; ++j) {
    ASSERT_GE(Highest((BigInt(1) << j) - 1), BigInt(1) << (kCap + 14));
    for (int i = 0; i < 8; ++i) {
      const uint64_t a = 1 + rng() % ((uint64_t{1} << (kBits - j)) - 1);
      ns.push_back((a << j) - 1);
    }
  }
  for (int i = 0; i < 100; ++i) ns.push_back(rng() >> (64 - kBits + 2));
  for (uint64_t n : ns) {
    EXPECT_EQ(detail::FollowCapped<kCap>(n, 0, tables), Counted(n)) << kCap << " " << n;
  }
}

TEST(WideCycleLength, OverflowFinishesInMultiprecision) {
  std::mt19937_64 rng(0xf10);
  CheckCeiling<40>(35, rng);
  CheckCeiling<64>(59, rng);
  CheckCeiling<72>(60, rng);
}

TEST(WideCycleLength, HundredsOfDigits) {
  std::mt19937_64 rng(0xd161);
  for (int digits : {100, 171, 230, 300}) {
    for (int i = 0; i < 3; ++i) {
      std::string text(1, static_cast<char>('1' + rng() % 9));
      while (static_cast<int>(text.size()) < digits) text += static_cast<char>('0' + rng() % 10);
      const BigInt n(text);
      EXPECT_EQ(CycleLength(n), Counted(n)) << text;
    }
  }
  const BigInt big = (BigInt(1) << 1000) - 1;
  EXPECT_EQ(CycleLength(big), Counted(big));
}

TEST(WideCycleLength, ForEachValueStopsWhenAsked) {
  std::vector<BigInt> seen;
  ForEachValue(BigInt(6), [&](const BigInt& v) {
    seen.push_back(v);
    return seen.size() < 3;
  });
  EXPECT_EQ(seen, (std::vector<BigInt>{6, 3, 10}));
  seen.clear();
  ForEachValue(BigInt(6), [&](const BigInt& v) {
    seen.push_back(v);
    return true;
  });
  EXPECT_EQ(seen, (std::vector<BigInt>{6, 3, 10, 5, 16, 8, 4, 2, 1}));
}

}  // namespace
}  // namespace hailstone::wide
