// Many small searches one after the other, as the filter mode and a batch
// of shards make them: 1000 ranges of 10^4 to 10^6 N each, on all threads.
// What a search costs to start and end shows here, not in one long range.
// The anchor runs the same pieces on threads made afresh for every search,
// as a search without kept threads would. Only the public interface is
// used, so the same file measures any build of the engine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "hailstone/cycle.h"
#include "hailstone/wide.h"

namespace hailstone {
namespace {

struct Range {
  int32_t lo;
  int32_t hi;
};

// Widths spread evenly on a log scale, starts anywhere below 10^8.
const std::vector<Range>& Ranges() {
  static const std::vector<Range> ranges = [] {
    std::vector<Range> made;
    std::mt19937_64 rng(1000);
    std::uniform_real_distribution<double> exponent(4.0, 6.0);
    for (int i = 0; i < 1000; ++i) {
      const auto width = static_cast<int32_t>(std::pow(10.0, exponent(rng)));
      const auto lo = static_cast<int32_t>(1 + rng() % 100000000);
      made.push_back({lo, lo + width - 1});
    }
    return made;
  }();
  return ranges;
}

uint64_t TotalN() {
  uint64_t total = 0;
  for (const Range& r : Ranges()) total += RangeSize(r.lo, r.hi);
  return total;
}

unsigned AllThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

// What the 1000 searches must find, from one thread: a checksum of every
// answer.
uint64_t Checksum(const std::vector<RangeResult>& results) {
  uint64_t sum = 0;
  for (const RangeResult& r : results)
    sum = sum * 1000003 + static_cast<uint64_t>(r.largest) * 4294967296u +
          static_cast<uint32_t>(r.at);
  return sum;
}

uint64_t Expected() {
  static const uint64_t expected = [] {
    SearchOptions one;
    one.threads = 1;
    std::vector<RangeResult> results;
    for (const Range& r : Ranges()) results.push_back(SearchRange(r.lo, r.hi, one));
    return Checksum(results);
  }();
  return expected;
}

// The same 2^14-N pieces as the engine's smallest, on threads started for
// this search alone, each piece searched on one thread.
RangeResult FreshThreads(const Range& r, unsigned threads) {
  constexpr int64_t kPiece = int64_t{1} << 14;
  const int64_t pieces = (int64_t{r.hi} - r.lo) / kPiece + 1;
  std::vector<RangeResult> bests(static_cast<size_t>(pieces));
  std::atomic<int64_t> next{0};
  SearchOptions one;
  one.threads = 1;
  auto work = [&] {
    for (int64_t p; (p = next.fetch_add(1)) < pieces;) {
      const int64_t from = r.lo + p * kPiece;
      const int64_t to = std::min<int64_t>(r.hi, from + kPiece - 1);
      bests[static_cast<size_t>(p)] =
          SearchRange(static_cast<int32_t>(from), static_cast<int32_t>(to), one);
    }
  };
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < std::min<int64_t>(threads, pieces); ++t) helpers.emplace_back(work);
  work();
  for (std::thread& t : helpers) t.join();
  RangeResult best;
  for (const RangeResult& b : bests) {
    if (b.largest > best.largest) best = b;  // pieces in order: ties stay lowest
  }
  return best;
}

void Finish(benchmark::State& state, const std::vector<RangeResult>& last) {
  if (Checksum(last) != Expected()) {
    state.SkipWithError("results differ from the one-thread searches");
    return;
  }
  state.counters["searches/s"] = benchmark::Counter(
      1000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["N/s"] =
      benchmark::Counter(static_cast<double>(TotalN()) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void Engine(benchmark::State& state) {
  SearchOptions options;
  options.threads = static_cast<unsigned>(state.range(0));
  std::vector<RangeResult> results;
  for (auto _ : state) {
    results.clear();
    for (const Range& r : Ranges()) results.push_back(SearchRange(r.lo, r.hi, options));
  }
  Finish(state, results);
}

void FreshThreadsEachSearch(benchmark::State& state) {
  const auto threads = static_cast<unsigned>(state.range(0));
  std::vector<RangeResult> results;
  for (auto _ : state) {
    results.clear();
    for (const Range& r : Ranges()) results.push_back(FreshThreads(r, threads));
  }
  Finish(state, results);
}

// The wide engine on the same ranges: it shares the engine's threads.
void Wide(benchmark::State& state) {
  wide::WideOptions options;
  options.threads = static_cast<unsigned>(state.range(0));
  std::vector<RangeResult> results;
  for (auto _ : state) {
    results.clear();
    for (const Range& r : Ranges()) {
      const wide::WideResult w =
          wide::WideSearch(static_cast<uint64_t>(r.lo), static_cast<uint64_t>(r.hi), options);
      results.push_back({static_cast<int32_t>(w.largest), static_cast<int32_t>(w.at)});
    }
  }
  Finish(state, results);
}

}  // namespace
}  // namespace hailstone

int main(int argc, char** argv) {
  using namespace hailstone;
  const auto all = static_cast<int64_t>(AllThreads());
  for (int64_t threads : {int64_t{4}, all}) {
    for (auto [name, run] :
         {std::pair{"ManySearches/engine", &Engine},
          std::pair{"ManySearches/fresh threads each search", &FreshThreadsEachSearch},
          std::pair{"ManySearches/wide", &Wide}}) {
      benchmark::RegisterBenchmark(name, run)
          ->Arg(threads)
          ->ArgName("threads")
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("1000 searches, %llu N in all; processor threads: %lld\n",
              static_cast<unsigned long long>(TotalN()), static_cast<long long>(all));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
