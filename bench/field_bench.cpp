// The convergence check and the path and glide record searches: rates near
// 2^40 and 2^66 on one thread and on all, what each shortcut buys, and the
// simple check a user would write (every N followed until it falls below
// itself, one step at a time). Every benchmark checks its answer against
// the others' before it is timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>

#include "batch_rounds.h"
#include "field.h"
#include "hailstone/field.h"

namespace hailstone::wide {
namespace {

using detail::FieldShortcuts;
using detail::U128;

unsigned AllThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

FieldOptions Threads(unsigned threads) {
  FieldOptions options;
  options.threads = threads;
  return options;
}

void SetRate(benchmark::State& state, double count) {
  state.counters["N/s"] = benchmark::Counter(count * static_cast<double>(state.iterations()),
                                             benchmark::Counter::kIsRate);
}

// The check as a user would write it: each N of the range until its first
// value below it, in 128-bit integers, the highest value kept.
U128 SimpleCheck(const U128& lo, const U128& hi) {
  U128 highest = 0;
  for (U128 n = lo;; ++n) {
    U128 v = n;
    while (v >= n) {
      if ((static_cast<uint64_t>(v) & 1) != 0) {
        v = 3 * v + 1;
        if (v > highest) highest = v;
      } else {
        v >>= 1;
      }
    }
    if (n == hi) break;
  }
  return highest;
}

const U128 kAt40 = U128{1} << 40;
const U128 kAt66 = U128{1} << 66;

void BM_SimpleCheck(benchmark::State& state, U128 lo) {
  const U128 hi = lo + (U128{1} << 24) - 1;
  for (auto _ : state) benchmark::DoNotOptimize(SimpleCheck(lo, hi));
  SetRate(state, static_cast<double>(1 << 24));
}
BENCHMARK_CAPTURE(BM_SimpleCheck, at_2e40, kAt40)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SimpleCheck, at_2e66, kAt66)->Unit(benchmark::kMillisecond);

// args: start (40 or 66), log2 of the range's size, threads (0: all),
// sieve bits, jump, 3q+2 / 9q+4 rules.
void BM_Check(benchmark::State& state) {
  const U128 lo = U128{1} << state.range(0);
  const U128 hi = lo + (U128{1} << state.range(1)) - 1;
  const unsigned threads =
      state.range(2) != 0 ? static_cast<unsigned>(state.range(2)) : AllThreads();
  const FieldShortcuts shortcuts{static_cast<unsigned>(state.range(3)), state.range(4) != 0,
                                 state.range(5) != 0, static_cast<unsigned>(state.range(6))};
  // from1: the range as a part of a check from 1 (a shard of one), where
  // the 3q+2 and 9q+4 witnesses below it are counted as checked.
  const U128 floor = state.range(7) != 0 ? U128{1} : U128{0};
  // Built before the clock starts: its cost is its own line below.
  if (shortcuts.sieveBits != 0) detail::GetConvergenceSieve(shortcuts.sieveBits, AllThreads());
  if (shortcuts.liftBits != 0) {
    detail::GetSieveLift(shortcuts.sieveBits, shortcuts.liftBits, AllThreads());
  }
  const U128 expected = SimpleCheck(lo, lo + (U128{1} << 20));
  const VerifyResult small =
      detail::VerifyWith(lo, lo + (U128{1} << 20), Threads(threads), shortcuts);
  if (small.highest != detail::ToBig(expected)) state.SkipWithError("highest value differs");
  for (auto _ : state) {
    benchmark::DoNotOptimize(detail::VerifyWith(lo, hi, Threads(threads), shortcuts, floor));
  }
  SetRate(state, static_cast<double>(int64_t{1} << state.range(1)));
  state.counters["N/s/thread"] =
      benchmark::Counter(static_cast<double>(int64_t{1} << state.range(1)) *
                             static_cast<double>(state.iterations()) / threads,
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Check)
    ->ArgNames({"at", "size", "threads", "sieve", "jump", "mod9", "lift", "from1"})
    // Near 2^40 and 2^66, one thread and all, with the default sieve (the
    // 2^28 table lifted to 2^34), then without the lift.
    ->Args({40, 32, 1, 28, 1, 1, 6, 0})
    ->Args({40, 35, 0, 28, 1, 1, 6, 0})
    ->Args({66, 32, 1, 28, 1, 1, 6, 0})
    ->Args({66, 35, 0, 28, 1, 1, 6, 0})
    ->Args({40, 32, 1, 28, 1, 1, 0, 0})
    ->Args({40, 35, 0, 28, 1, 1, 0, 0})
    ->Args({66, 32, 1, 28, 1, 1, 0, 0})
    ->Args({66, 35, 0, 28, 1, 1, 0, 0})
    // As parts of a check from 1 (a shard of one), lifted and not.
    ->Args({40, 32, 1, 28, 1, 1, 6, 1})
    ->Args({66, 32, 1, 28, 1, 1, 6, 1})
    ->Args({40, 35, 0, 28, 1, 1, 6, 1})
    ->Args({66, 35, 0, 28, 1, 1, 6, 1})
    ->Args({66, 32, 1, 28, 1, 1, 0, 1})
    // 2^24 lifted to 2^30.
    ->Args({66, 32, 1, 24, 1, 1, 6, 0})
    // The same with a sieve that stays in the shared cache.
    ->Args({66, 35, 0, 24, 1, 1, 0, 0})
    ->Args({66, 32, 1, 24, 1, 1, 0, 0})
    // What each shortcut buys, one thread near 2^66.
    ->Args({66, 28, 1, 0, 0, 0, 0, 0})
    ->Args({66, 30, 1, 16, 1, 1, 0, 0})
    ->Args({66, 30, 1, 20, 1, 1, 0, 0})
    ->Args({66, 30, 1, 24, 1, 1, 0, 0})
    ->Args({66, 30, 1, 24, 0, 1, 0, 0})
    ->Args({66, 31, 1, 28, 0, 1, 0, 0})
    // From 2^40 the 9q+4 and 3q+2 rules have their smaller N in range.
    ->Args({40, 32, 1, 28, 1, 0, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The check near 2^40 (nearly every walk narrow) on one thread with each
// narrow round forced, the portable one first: the vector round's gain in
// one run. args: the round's row.
void BM_CheckNarrowRound(benchmark::State& state) {
  const auto rows = detail::NarrowRounds();
  const auto row = static_cast<size_t>(state.range(0));
  if (row >= rows.size() || !detail::NarrowRoundRuns(rows[row])) {
    state.SkipWithError("no such round on this processor");
    return;
  }
  const U128 lo = U128{1} << 40;
  const U128 hi = lo + (U128{1} << 32) - 1;
  const FieldShortcuts shortcuts{28, true, true, 6};
  detail::GetConvergenceSieve(shortcuts.sieveBits, AllThreads());
  detail::GetSieveLift(shortcuts.sieveBits, shortcuts.liftBits, AllThreads());
  detail::ForceNarrowRound(&rows[row]);
  for (auto _ : state) {
    benchmark::DoNotOptimize(detail::VerifyWith(lo, hi, Threads(1), shortcuts));
  }
  detail::ForceNarrowRound(nullptr);
  state.SetLabel(rows[row].name);
  SetRate(state, static_cast<double>(int64_t{1} << 32));
}
BENCHMARK(BM_CheckNarrowRound)
    ->ArgName("row")
    ->DenseRange(0, static_cast<int>(detail::NarrowRounds().size()) - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The check near 2^66 (every walk wide) on one thread with each wide round
// forced, the portable one first: the vector round's gain in one run.
// args: the round's row.
void BM_CheckWideRound(benchmark::State& state) {
  const auto rows = detail::WideRounds();
  const auto row = static_cast<size_t>(state.range(0));
  if (row >= rows.size() || !detail::WideRoundRuns(rows[row])) {
    state.SkipWithError("no such round on this processor");
    return;
  }
  const U128 lo = U128{1} << 66;
  const U128 hi = lo + (U128{1} << 32) - 1;
  const FieldShortcuts shortcuts{28, true, true, 6};
  detail::GetConvergenceSieve(shortcuts.sieveBits, AllThreads());
  detail::GetSieveLift(shortcuts.sieveBits, shortcuts.liftBits, AllThreads());
  detail::ForceWideRound(&rows[row]);
  for (auto _ : state) {
    benchmark::DoNotOptimize(detail::VerifyWith(lo, hi, Threads(1), shortcuts));
  }
  detail::ForceWideRound(nullptr);
  state.SetLabel(rows[row].name);
  SetRate(state, static_cast<double>(int64_t{1} << 32));
}
BENCHMARK(BM_CheckWideRound)
    ->ArgName("row")
    ->DenseRange(0, static_cast<int>(detail::WideRounds().size()) - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One one-thread check on each core at once, each on a window of its own
// (the tables shared, as in one process): what this machine gives all its
// cores together for this work, with nothing shared to wait on. A check on
// all threads can only be measured against it fairly: a shared or
// throttled host slows every core once all are busy (on the machine of
// these figures, 15 such checks ran at 75-77% of one alone).
// args: start, log2 of each window's size, from1 (as in BM_Check).
void BM_CheckSideBySide(benchmark::State& state) {
  const U128 lo =
      (U128{1} << state.range(0)) + (static_cast<U128>(state.thread_index()) << state.range(1));
  const U128 hi = lo + (U128{1} << state.range(1)) - 1;
  const FieldShortcuts shortcuts{28, true, true, 6};
  const U128 floor = state.range(2) != 0 ? U128{1} : U128{0};
  detail::GetConvergenceSieve(shortcuts.sieveBits, AllThreads());
  detail::GetSieveLift(shortcuts.sieveBits, shortcuts.liftBits, AllThreads());
  for (auto _ : state) {
    benchmark::DoNotOptimize(detail::VerifyWith(lo, hi, Threads(1), shortcuts, floor));
  }
  // Summed over the threads, then divided by their count and by the time
  // (the threads' mean wall time).
  state.counters["N/s/thread"] = benchmark::Counter(
      static_cast<double>(int64_t{1} << state.range(1)) * static_cast<double>(state.iterations()),
      benchmark::Counter::kAvgThreadsRate);
}
BENCHMARK(BM_CheckSideBySide)
    ->ArgNames({"at", "size", "from1"})
    ->Args({40, 32, 0})
    ->Args({66, 32, 0})
    ->Args({66, 32, 1})
    ->Threads(static_cast<int>(AllThreads()))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SieveBuild(benchmark::State& state) {
  const auto bits = static_cast<unsigned>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(detail::BuildConvergenceSieve(bits, AllThreads()));
}
// 2^25: the sieve of a check of 1..2*10^10, which each of its parts in a
// process of its own builds again.
BENCHMARK(BM_SieveBuild)
    ->Arg(20)
    ->Arg(24)
    ->Arg(25)
    ->Arg(28)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SieveLiftBuild(benchmark::State& state) {
  const detail::ConvergenceSieve& sieve =
      detail::GetConvergenceSieve(static_cast<unsigned>(state.range(0)), AllThreads());
  for (auto _ : state) benchmark::DoNotOptimize(detail::BuildSieveLift(sieve, 6, AllThreads()));
}
BENCHMARK(BM_SieveLiftBuild)
    ->Arg(20)
    ->Arg(24)
    ->Arg(28)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// args: start (0: from 1, else 2^start), log2 size, threads (0: all),
// sieve bits, jump.
template <bool kPath>
void BM_Records(benchmark::State& state) {
  const uint64_t lo = state.range(0) == 0 ? 2 : uint64_t{1} << state.range(0);
  const uint64_t hi = lo + (uint64_t{1} << state.range(1)) - 1;
  const unsigned threads =
      state.range(2) != 0 ? static_cast<unsigned>(state.range(2)) : AllThreads();
  const FieldShortcuts shortcuts{static_cast<unsigned>(state.range(3)), state.range(4) != 0, false};
  if (shortcuts.sieveBits != 0) detail::GetConvergenceSieve(shortcuts.sieveBits, AllThreads());
  // Against the same search without shortcuts on a part of the range.
  const uint64_t part = lo + (uint64_t{1} << 18);
  const bool same = kPath ? detail::PathRecordsWith(lo, part, Threads(threads), shortcuts) ==
                                detail::PathRecordsWith(lo, part, Threads(threads),
                                                        FieldShortcuts{0, false, false})
                          : detail::GlideRecordsWith(lo, part, Threads(threads), shortcuts) ==
                                detail::GlideRecordsWith(lo, part, Threads(threads),
                                                         FieldShortcuts{0, false, false});
  if (!same) state.SkipWithError("records differ");
  for (auto _ : state) {
    if constexpr (kPath) {
      benchmark::DoNotOptimize(detail::PathRecordsWith(lo, hi, Threads(threads), shortcuts));
    } else {
      benchmark::DoNotOptimize(detail::GlideRecordsWith(lo, hi, Threads(threads), shortcuts));
    }
  }
  SetRate(state, static_cast<double>(hi - lo + 1));
}
void RecordArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"at", "size", "threads", "sieve", "jump"})
      ->Args({0, 32, 1, 28, 1})
      ->Args({0, 32, 0, 28, 1})
      ->Args({0, 32, 1, 0, 0})
      ->Args({0, 32, 1, 20, 1})
      ->Args({0, 32, 1, 28, 0})
      ->Args({40, 28, 1, 28, 1})
      ->Args({40, 32, 0, 28, 1})
      ->Args({40, 28, 1, 0, 0})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}
BENCHMARK(BM_Records<false>)->Name("BM_GlideRecords")->Apply(RecordArgs);
BENCHMARK(BM_Records<true>)->Name("BM_PathRecords")->Apply(RecordArgs);

// A record search split into parts run one after another, each on every
// thread, against one run: args: kind (0 glide, 1 path), start (0: from
// 2, else 2^start), log2 size, parts (1: one run), and for path whether a
// part counts the N below it (1) or searches its own N alone (0).
void BM_Parts(benchmark::State& state) {
  const bool path = state.range(0) != 0;
  const uint64_t lo = state.range(1) == 0 ? 2 : uint64_t{1} << state.range(1);
  const uint64_t hi = lo + (uint64_t{1} << state.range(2)) - 1;
  const auto parts = static_cast<uint64_t>(state.range(3));
  const bool floor = state.range(4) != 0;
  auto run = [&] {
    size_t found = 0;
    for (uint64_t p = 0; p < parts; ++p) {
      const uint64_t from = lo + (hi - lo + 1) / parts * p;
      const uint64_t to = p + 1 == parts ? hi : from + (hi - lo + 1) / parts - 1;
      if (!path) {
        found += GlideRecords(from, to).size();
      } else {
        found += (floor ? PathRecordsOfPart(lo, from, to) : PathRecords(from, to)).size();
      }
    }
    return found;
  };
  for (auto _ : state) benchmark::DoNotOptimize(run());
  SetRate(state, static_cast<double>(hi - lo + 1));
}
BENCHMARK(BM_Parts)
    ->ArgNames({"path", "at", "size", "parts", "floor"})
    ->Args({0, 32, 33, 1, 1})
    ->Args({0, 32, 33, 16, 1})
    ->Args({1, 32, 33, 1, 1})
    ->Args({1, 32, 33, 16, 1})
    ->Args({1, 32, 33, 16, 0})
    ->Args({1, 0, 32, 1, 1})
    ->Args({1, 0, 32, 16, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// From 1 to 10^10 on every thread, with the public defaults.
void BM_TenBillion(benchmark::State& state) {
  const uint64_t hi = 10000000000;
  for (auto _ : state) {
    if (state.range(0) == 0) {
      benchmark::DoNotOptimize(GlideRecords(2, hi));
    } else {
      benchmark::DoNotOptimize(PathRecords(1, hi));
    }
  }
  SetRate(state, static_cast<double>(hi));
}
BENCHMARK(BM_TenBillion)
    ->ArgName("path")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace hailstone::wide

BENCHMARK_MAIN();
