// The wide rounds walk by walk: every row against the portable one on
// walks placed where a choice turns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <random>
#include <vector>

#include "batch_rounds.h"
#include "field_test_support.h"

namespace hailstone::wide {
namespace {

using namespace fieldtest;
using detail::BatchWalk;
using detail::High64;
using detail::Low64;
using detail::WideWalks;

struct RoundOut {
  size_t kept, slow;
  std::unique_ptr<WideWalks> next;
  std::vector<BatchWalk> slowWalks;
};

// Values near 2^64, near the quiet bound and 2^96..2^101 (a's high word
// and the 2^100 gate), and past them; N where the stride's lowest point
// or the value there lands just below, on or above it; steps that end the
// stride just within or past the limit.
struct Walks {
  std::vector<U128> n;
  std::unique_ptr<WideWalks> walks;
  U128 qv;
  uint64_t limit;
  bool nearLimit;
  bool started;  // N's words written beside the walks, else noise there
};

Walks MakeWalks(std::mt19937_64& rng, size_t m, bool nearLimit) {
  constexpr unsigned kK = detail::kWalkStrideBits;
  const std::vector<detail::WalkStride>& strides = detail::GetWalkStrides();
  auto random = [&](unsigned bits) {
    U128 v = U128{rng()} << 64 | rng();
    if (bits < 128) v = v >> (128 - bits) | U128{1} << (bits - 1);
    return v;
  };
  const unsigned widths[] = {63, 64, 65, 66, 67, 80, 95, 96, 97, 99, 100, 101, 110, 128};
  Walks w{std::vector<U128>(m), std::make_unique<WideWalks>(), 0, 0, nearLimit, rng() % 2 == 0};
  w.qv =
      rng() % 3 == 0 ? U128{1} << 100 : random(70 + static_cast<unsigned>(rng() % 30)) >> kK << kK;
  w.limit = nearLimit ? 200 + rng() % 1000 : UINT64_MAX / 2;
  for (size_t i = 0; i < m; ++i) {
    U128 v = random(widths[rng() % std::size(widths)]);
    if (rng() % 6 == 0) v = w.qv + (rng() % 3) - 1 + ((rng() % 4) << kK);
    const detail::WalkStride s = strides[Low64(v) & ((1u << kK) - 1)];
    // a's low word set where a x ends a little below 2^64 (x = 3^c, or
    // minSlope = 2^y o with o odd), so that adding T^K(R), or minRest,
    // carries into the high word.
    // Or a's low half 2^32 - 1 and its next one such that x times it ends
    // a little below 2^32, so that a's low word times x carries inside.
    const unsigned kind = static_cast<unsigned>(rng() % 12);
    if (kind < 4) {
      const uint32_t x =
          kind % 2 == 0 ? static_cast<uint32_t>(detail::kPow3[s.end & 31]) : s.minSlope;
      const unsigned y = static_cast<unsigned>(__builtin_ctz(x));
      const uint64_t o = x >> y;
      uint64_t inverse = o;  // o inverse o = 1 mod 2^64, by Newton's steps
      for (int i = 0; i < 6; ++i) inverse *= 2 - o * inverse;
      // a x = -2^y t mod 2^64 for t up to what is added, T^K(R) or minRest.
      const uint64_t added = kind == 0 ? s.end >> 5 : s.minRest >> y;
      const uint64_t t = 1 + rng() % std::max<uint64_t>(added, 1);
      const uint64_t low = kind < 2 ? (0 - t) * inverse : (0 - inverse) << 32 | 0xffffffff;
      const U128 a = (v >> kK >> 64 << 64) | low;
      v = a << kK | (v & ((1u << kK) - 1));
    }
    const U128 a = v >> kK;
    const U128 low = a * s.minSlope;
    const int d = static_cast<int>(rng() % 3) - 1;
    U128 n = 0;
    switch (rng() % 3) {
      case 0:
        n = v >> (rng() % 24);
        break;
      case 1:
        n = low + d;
        break;
      default:
        n = low + s.minRest + d;
        break;
    }
    w.n[i] = n == 0 ? 1 : n;
    uint64_t steps = rng() % 150;
    if (nearLimit && rng() % 2 == 0) steps = w.limit - kK - (s.end & 31) + d;
    w.walks->lo[i] = Low64(v);
    w.walks->hi[i] = High64(v);
    w.walks->steps[i] = steps;
    w.walks->at[i] = static_cast<uint32_t>(i);
    w.walks->startLo[i] = w.started ? Low64(w.n[i]) : rng();
    w.walks->startHi[i] = w.started ? High64(w.n[i]) : rng();
  }
  return w;
}

// A row's round on w, a walk that the portable row keeps (poison) written
// past the end: a round that reads a lane too many keeps it too.
RoundOut RunRound(const detail::WideRoundRow& row, const Walks& w, size_t poison) {
  const size_t m = w.n.size();
  auto walks = std::make_unique<WideWalks>(*w.walks);
  for (size_t j = m; j < m + 8 && poison < m; ++j) {
    walks->Set(j, walks->Walk(poison), w.n[poison]);
  }
  RoundOut out{0, 0, std::make_unique<WideWalks>(), std::vector<BatchWalk>(m + 8)};
  const detail::RoundEnd end =
      row.round({walks.get(), m, w.started, out.next.get(), out.slowWalks.data(), w.n.data(),
                 detail::GetWalkStrides().data(), w.qv, w.limit, w.nearLimit});
  out.kept = end.kept;
  out.slow = end.slow;
  return out;
}

TEST(WideRounds, EachRowMakesThePortableRowsChoices) {
  const auto rows = detail::WideRounds();
  std::mt19937_64 rng(0x3a1e);
  size_t taken = 0, slow = 0, done = 0;  // each choice is met
  for (unsigned trial = 0; trial < 60; ++trial) {
    const size_t sizes[] = {1, 7, 8, 9, 63, 1000, 4096};
    const Walks w = MakeWalks(rng, sizes[trial % std::size(sizes)], trial % 2 == 0);
    const RoundOut want = RunRound(rows[0], w, SIZE_MAX);
    const size_t poison = want.kept != 0 ? want.next->at[0] : SIZE_MAX;
    taken += want.kept;
    slow += want.slow;
    done += w.n.size() - want.kept - want.slow;
    for (const detail::WideRoundRow& row : rows.subspan(1)) {
      if (!detail::WideRoundRuns(row)) {
        std::cout << "wide round " << row.name << " not run: this processor lacks " << row.needs
                  << "\n";
        continue;
      }
      SCOPED_TRACE(testing::Message() << row.name << " trial " << trial);
      const RoundOut got = RunRound(row, w, poison);
      ASSERT_EQ(got.kept, want.kept);
      ASSERT_EQ(got.slow, want.slow);
      for (size_t j = 0; j < want.kept; ++j) {
        EXPECT_EQ(got.next->Walk(j).v, want.next->Walk(j).v) << j;
        EXPECT_EQ(got.next->steps[j], want.next->steps[j]) << j;
        EXPECT_EQ(got.next->at[j], want.next->at[j]) << j;
        EXPECT_EQ(got.next->startLo[j], Low64(w.n[want.next->at[j]])) << j;
        EXPECT_EQ(got.next->startHi[j], High64(w.n[want.next->at[j]])) << j;
      }
      for (size_t j = 0; j < want.slow; ++j) {
        EXPECT_EQ(got.slowWalks[j].v, want.slowWalks[j].v) << j;
        EXPECT_EQ(got.slowWalks[j].steps, want.slowWalks[j].steps) << j;
        EXPECT_EQ(got.slowWalks[j].at, want.slowWalks[j].at) << j;
      }
    }
  }
  EXPECT_GT(taken, 1000u);
  EXPECT_GT(slow, 1000u);
  EXPECT_GT(done, 1000u);
}

// Whole checks where the wide rounds carry the batches, with each pair of
// rows forced: around 2^64 (walks that start narrow pass it), near 2^66
// and 2^90, near 2^99 (values past 2^100, beyond the vector round's
// products), and near 2^66 at a step limit low enough for every round to
// check it. Every pair names what the portable pair names.
TEST(WideRounds, ChecksPast64BitsNameWhatThePortableRowsName) {
  struct Case {
    U128 lo;
    unsigned bits;
    uint64_t limit;
  };
  const Case cases[] = {
      {(U128{1} << 64) - (U128{1} << 19), 20, kDefaultStepLimit},
      {(U128{1} << 66) + 4321, 20, kDefaultStepLimit},
      {(U128{1} << 90) + 77777, 20, kDefaultStepLimit},
      {(U128{1} << 99) + 12345, 20, kDefaultStepLimit},
      {(U128{1} << 66) + 999, 20, 120},
  };
  for (const Case& c : cases) {
    const U128 hi = c.lo + (U128{1} << c.bits) - 1;
    FieldOptions options;
    options.threads = 2;
    options.stepLimit = c.limit;
    std::vector<VerifyResult> results;
    ForEachRound([&] {
      results.push_back(detail::VerifyWith(c.lo, hi, options, FieldShortcuts{16, true, true, 6}));
    });
    ASSERT_FALSE(results.empty());
    const VerifyResult& want = results.front();
    EXPECT_EQ(want.candidateCount == 0, c.limit == kDefaultStepLimit);
    for (const VerifyResult& got : results) {
      SCOPED_TRACE(testing::Message() << detail::ToBig(c.lo) << " limit " << c.limit);
      EXPECT_EQ(got.highest, want.highest);
      EXPECT_EQ(got.highestAt, want.highestAt);
      EXPECT_EQ(got.followed, want.followed);
      EXPECT_EQ(got.candidateCount, want.candidateCount);
      EXPECT_EQ(got.candidates, want.candidates);
    }
  }
  // The walks near 2^99 pass 2^100.
  EXPECT_GT(detail::VerifyWith((U128{1} << 99) + 12345, (U128{1} << 99) + 12345 + 4095,
                               FieldOptions{}, FieldShortcuts{16, true, true, 6})
                .highest,
            BigInt(1) << 100);
}

}  // namespace
}  // namespace hailstone::wide
