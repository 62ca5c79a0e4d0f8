// What the convergence check's and the record searches' tests check
// against: every N followed in multiprecision one step at a time, the
// sieve's rule written out plainly, and the ranges and shortcut sets where
// the rules' edges lie.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "batch_rounds.h"
#include "field.h"
#include "hailstone/field.h"

namespace hailstone::wide::fieldtest {

using detail::FieldShortcuts;
using detail::U128;

inline std::vector<std::vector<std::string>> Lines(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::vector<std::vector<std::string>> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string w; fields >> w;) words.push_back(w);
    lines.push_back(words);
  }
  return lines;
}

// ---- Following every N, in multiprecision, one step at a time. ----

struct Walk {
  uint64_t glide = 0;
  BigInt high;  // before the first value below n
  BigInt peak;  // down to 1
};

inline Walk Follow(const BigInt& n) {
  Walk w;
  BigInt v = n;
  w.high = n;
  while (v >= n && n > 1) {
    v = (v & 1) != 0 ? BigInt(3 * v + 1) : BigInt(v / 2);
    if (v > w.high) w.high = v;
    ++w.glide;
  }
  w.peak = w.high;
  while (v > 1) {
    v = (v & 1) != 0 ? BigInt(3 * v + 1) : BigInt(v / 2);
    if (v > w.peak) w.peak = v;
  }
  return w;
}

struct Expected {
  std::vector<GlideRecord> glide;
  std::vector<PathRecord> path;
  BigInt highest = 1;
  BigInt highestAt;  // the lowest N >= 2 that reaches highest (1 for 1..1)
};

inline Expected EveryN(uint64_t lo, uint64_t hi) {
  Expected e;
  e.highestAt = lo == 1 ? 1 : 0;
  uint64_t bestGlide = 0;
  BigInt bestPeak = 0;
  for (uint64_t n = lo;; ++n) {
    const Walk w = Follow(n);
    if (n >= 2 && w.glide > bestGlide) {
      bestGlide = w.glide;
      e.glide.push_back({n, w.glide});
    }
    if (w.peak > bestPeak) {
      bestPeak = w.peak;
      e.path.push_back({n, w.peak});
    }
    if (n >= 2 && w.high > e.highest) {
      e.highest = w.high;
      e.highestAt = n;
    }
    if (n == hi) break;
  }
  return e;
}

// Residue r of a 2^k sieve is left out when some prefix of its first k
// steps (n/2, or (3n+1)/2 counted as one) has fewer 3s than 2s can undo.
inline bool FallsWithin(uint64_t r, unsigned k) {
  uint64_t v = r;
  BigInt three = 1;
  BigInt two = 1;
  for (unsigned i = 1; i <= k; ++i) {
    if (v % 2 != 0) {
      v = (3 * v + 1) / 2;
      three *= 3;
    } else {
      v /= 2;
    }
    two *= 2;
    if (three < two) return true;
  }
  return false;
}

// N = 3q+2 and 9q+4 go with the smaller N that leads to them, where that
// is in the range and at least 2.
inline bool Covered(const BigInt& n, const BigInt& lo, bool mod9) {
  const BigInt least = lo < 2 ? BigInt(2) : lo;
  return mod9 &&
         ((n % 3 == 2 && (2 * n - 1) / 3 >= least) || (n % 9 == 4 && (8 * n - 5) / 9 >= least));
}

// The plain walk the batched tests check against: N until its first
// value below N, with the highest value (every 3v+1) and the steps.
struct FallWalk {
  U128 high;
  uint64_t glide;
};

inline FallWalk WalkToFall(const U128& n) {
  U128 v = n;
  FallWalk w{n, 0};
  while (v >= n) {
    if ((static_cast<uint64_t>(v) & 1) != 0) {
      v = 3 * v + 1;
      if (v > w.high) w.high = v;
    } else {
      v >>= 1;
    }
    ++w.glide;
  }
  return w;
}

// The N the check follows with a 2^k sieve (lifted by `lift` levels) and
// the 3q+2 and 9q+4 rules.
inline BigInt FollowedCount(const BigInt& lo, const BigInt& hi, unsigned k, bool mod9,
                            unsigned lift = 0) {
  auto drops = [](const BigInt& n, unsigned bits) {
    return bits != 0 && (n >> bits) >= 1 &&
           FallsWithin(static_cast<uint64_t>(n & ((BigInt(1) << bits) - 1)), bits);
  };
  BigInt count = 0;
  for (BigInt n = lo < 2 ? BigInt(2) : lo; n <= hi; ++n) {
    if (Covered(n, lo, mod9)) continue;
    if (drops(n, k) || (k != 0 && lift != 0 && drops(n, k + lift))) continue;
    ++count;
  }
  return count;
}

struct Range {
  uint64_t lo;
  uint64_t hi;
};

// Where the rules' edges lie: the smallest N, ends that cut a witness off
// (3q+2 and 9q+4 without their smaller N, a sieve block entered part way,
// w below the low end), block and piece borders, and the top of 64 bits.
inline std::vector<Range> MakeRanges() {
  std::vector<Range> ranges = {
      {1, 1},
      {1, 2},
      {2, 2},
      {2, 3},
      {1, 100},
      {5, 5},
      {3, 40},
      {27, 27},
      {26, 60},
      {255, 300},
      {700, 720},
      {1, 5000},
      {4000, 9000},
      {4095, 4097},
      {8191, 8300},
      {1 << 16, (1 << 16) + 70000},
      {(uint64_t{1} << 40) - 3000, (uint64_t{1} << 40) + 3000},
      {UINT64_MAX - 1500, UINT64_MAX},
      {(uint64_t{1} << 63) - 300, (uint64_t{1} << 63) + 300},
  };
  std::mt19937_64 rng(0xf1e1d);
  for (int i = 0; i < 16; ++i) {
    const unsigned bits = 2 + static_cast<unsigned>(rng() % 40);
    const uint64_t lo = 2 + rng() % (uint64_t{1} << bits);
    ranges.push_back({lo, lo + rng() % (i % 4 == 0 ? 20000 : 2000)});
  }
  return ranges;
}

inline const std::vector<FieldShortcuts> kVariants = {
    {0, false, false},    {0, false, true},     {6, true, true},   {6, false, false},
    {12, true, true},     {12, false, true},    {16, true, false}, {6, true, true, 6},
    {10, false, true, 3}, {12, true, false, 6},
};

// check(range, every N's answers, options, shortcuts) for each range of
// MakeRanges, on 1 and 3 threads, with each shortcut set of kVariants.
template <class Check>
void ForEachRangeAndShortcut(Check&& check) {
  for (const Range& r : MakeRanges()) {
    const Expected e = EveryN(r.lo, r.hi);
    for (unsigned threads : {1u, 3u}) {
      FieldOptions options;
      options.threads = threads;
      for (const FieldShortcuts& s : kVariants) {
        SCOPED_TRACE(testing::Message()
                     << r.lo << ".." << r.hi << " threads " << threads << " sieve " << s.sieveBits
                     << " jump " << s.jump << " mod9 " << s.mod9 << " lift " << s.liftBits);
        check(r, e, options, s);
      }
    }
  }
}

// Runs check with each pair of a narrow and a wide round this processor
// runs forced, the portable ones among them; a vector round it lacks is
// said, not run.
inline void ForEachRound(const std::function<void()>& check) {
  struct Unforce {
    ~Unforce() {
      detail::ForceNarrowRound(nullptr);
      detail::ForceWideRound(nullptr);
    }
  } unforce;
  for (const detail::NarrowRoundRow& narrow : detail::NarrowRounds()) {
    if (!detail::NarrowRoundRuns(narrow)) {
      std::cout << "narrow round " << narrow.name << " not run: this processor lacks "
                << narrow.needs << "\n";
      continue;
    }
    for (const detail::WideRoundRow& wide : detail::WideRounds()) {
      if (!detail::WideRoundRuns(wide)) {
        std::cout << "wide round " << wide.name << " not run: this processor lacks " << wide.needs
                  << "\n";
        continue;
      }
      SCOPED_TRACE(testing::Message() << "narrow " << narrow.name << " wide " << wide.name);
      detail::ForceNarrowRound(&narrow);
      detail::ForceWideRound(&wide);
      check();
    }
  }
}

}  // namespace hailstone::wide::fieldtest
