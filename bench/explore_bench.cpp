// What a picture of a range's shape costs: the grid of every N's cycle
// length over 1..10^9 (1000 columns, a row for every length) against the
// plain search of the same range that `hailstone-cli 1 1000000000` runs,
// both on every thread, in one run. Each is checked before it is timed; the
// table at the end gives the ratio of the fastest repetition of each.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string>
#include <utility>

#include "hailstone/cycle.h"
#include "hailstone/cycle_grid.h"
#include "processor_name.h"
#include "ratio_reporter.h"

namespace {

constexpr uint64_t kHigh = 1000000000;
constexpr uint32_t kColumns = 1000;

void Search(benchmark::State& state) {
  const hailstone::RangeResult expected{987, 670617279};
  if (hailstone::SearchRange(1, kHigh) != expected) state.SkipWithError("wrong search answer");
  for (auto _ : state) benchmark::DoNotOptimize(hailstone::SearchRange(1, kHigh));
}

void Grid(benchmark::State& state) {
  const hailstone::wide::CycleGrid grid = hailstone::wide::CycleLengthGrid(1, kHigh, kColumns);
  const uint64_t sum = std::accumulate(grid.counts.begin(), grid.counts.end(), uint64_t{0});
  if (sum != kHigh || grid.rows != 987) state.SkipWithError("wrong grid");
  for (auto _ : state) {
    benchmark::DoNotOptimize(hailstone::wide::CycleLengthGrid(1, kHigh, kColumns));
  }
}

void Ratio(const hailstone::bench::RatioReporter& reporter, const std::string& name,
           const std::string& against) {
  const hailstone::bench::RatioReporter::Figures* a = reporter.Find(name);
  const hailstone::bench::RatioReporter::Figures* b = reporter.Find(against);
  if (a == nullptr || b == nullptr) return;
  std::printf("%-12s %8.3f s  %5.2fx the time of %s (%.3f s)\n", name.c_str(), a->seconds,
              a->seconds / b->seconds, against.c_str(), b->seconds);
}

}  // namespace

int main(int argc, char** argv) {
  // Alternated, so that a burst of load from elsewhere on a shared machine
  // falls on both.
  for (int i = 0; i < 3; ++i) {
    using Body = void (*)(benchmark::State&);
    const std::pair<const char*, Body> bodies[] = {{"search", Search}, {"grid", Grid}};
    for (const auto& [name, body] : bodies) {
      benchmark::RegisterBenchmark(name, body)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1)
          ->UseRealTime();
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  hailstone::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%s, 1..%llu on every thread, fastest of the repetitions\n",
              hailstone::bench::ProcessorName().c_str(), static_cast<unsigned long long>(kHigh));
  Ratio(reporter, "grid", "search");
  benchmark::Shutdown();
  return 0;
}
