// The wide engine against the 32-bit engine and the classic memo scan on
// the same ranges, records from 1 to 10^10 and on 2^32..3*2^32, the wide
// search far past 32 bits, and what each skip rule and the AVX2 lanes buy.
// Every benchmark checks its answer (the longest ones after their timed
// run); the table at the end gives ratios of this one run (the fastest of
// each benchmark's repetitions).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "hailstone/cycle.h"
#include "hailstone/wide.h"
#include "ratio_reporter.h"
#include "search.h"

namespace hailstone::wide {
namespace {

using detail::Shortcuts;

unsigned AllThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

struct Range {
  const char* name;
  uint64_t lo;
  uint64_t hi;
};

const Range kLow = {"low", 1, 100000000};
const Range kHigh = {"high", 2147483647 - 100000000, 2147483647};
const Range kAt40 = {"2^40", uint64_t{1} << 40, (uint64_t{1} << 40) + 100000000};
const Range kAt63 = {"2^63", uint64_t{1} << 63, (uint64_t{1} << 63) + 10000000};

// What a user would write without this engine: one thread, lengths of
// N < 2^24 kept as they are found, each N followed until it drops into
// them.
class MemoScan {
 public:
  MemoScan() : cache_(kCacheSize, 0) { cache_[1] = 1; }

  WideResult Search(uint64_t lo, uint64_t hi) {
    WideResult best;
    for (uint64_t n = lo;; ++n) {
      const uint32_t length = Length(n);
      if (length > best.largest) best = {length, n};
      if (n == hi) break;
    }
    return best;
  }

 private:
  static constexpr uint64_t kCacheSize = uint64_t{1} << 24;

  uint32_t Length(uint64_t n) {
    uint64_t v = n;
    uint32_t steps = 0;
    while (v >= kCacheSize || cache_[v] == 0) {
      v = v % 2 != 0 ? 3 * v + 1 : v / 2;
      ++steps;
    }
    const uint32_t length = steps + cache_[v];
    if (n < kCacheSize) cache_[n] = static_cast<uint16_t>(length);
    return length;
  }

  std::vector<uint16_t> cache_;
};

void SetRate(benchmark::State& state, const Range& range) {
  const double count = static_cast<double>(range.hi - range.lo + 1);
  state.counters["N/s"] = benchmark::Counter(count * static_cast<double>(state.iterations()),
                                             benchmark::Counter::kIsRate);
}

WideOptions Threads(unsigned threads) {
  WideOptions options;
  options.threads = threads;
  return options;
}

// The answer each range must give, found once by the plainest means at
// hand: the 32-bit engine below 2^31, every N followed with no rule above.
const WideResult& ExpectedFor(const Range& range) {
  static std::map<const Range*, WideResult> known;
  auto it = known.find(&range);
  if (it == known.end()) {
    WideResult expected;
    if (range.hi <= 2147483647) {
      const RangeResult r =
          SearchRange(static_cast<int32_t>(range.lo), static_cast<int32_t>(range.hi));
      expected = {static_cast<uint32_t>(r.largest), static_cast<uint64_t>(r.at)};
    } else {
      expected = detail::WideSearchWith(range.lo, range.hi, Threads(AllThreads()),
                                        {false, false, false, false});
    }
    it = known.emplace(&range, expected).first;
  }
  return it->second;
}

void Wide(benchmark::State& state, const Range& range, unsigned threads, Shortcuts shortcuts) {
  const WideOptions options = Threads(threads);
  if (detail::WideSearchWith(range.lo, range.hi, options, shortcuts) != ExpectedFor(range)) {
    state.SkipWithError("result differs from the plain search");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(detail::WideSearchWith(range.lo, range.hi, options, shortcuts));
  }
  SetRate(state, range);
}

void ThirtyTwoBit(benchmark::State& state, const Range& range, unsigned threads) {
  SearchOptions options;
  options.threads = threads;
  const auto lo = static_cast<int32_t>(range.lo);
  const auto hi = static_cast<int32_t>(range.hi);
  const RangeResult r = SearchRange(lo, hi, options);
  if (WideResult{static_cast<uint32_t>(r.largest), static_cast<uint64_t>(r.at)} !=
      ExpectedFor(range)) {
    state.SkipWithError("result differs");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(SearchRange(lo, hi, options));
  SetRate(state, range);
}

void Memo(benchmark::State& state, const Range& range) {
  if (MemoScan().Search(range.lo, range.hi) != ExpectedFor(range)) {
    state.SkipWithError("result differs");
    return;
  }
  for (auto _ : state) {
    MemoScan memo;  // a fresh cache each time, as a user's run would have
    benchmark::DoNotOptimize(memo.Search(range.lo, range.hi));
  }
  SetRate(state, range);
}

// From 1, the published delay records: 60 up to 10^8, 73 up to 10^10.
void RecordsFromOne(benchmark::State& state, uint64_t hi, unsigned threads, Shortcuts shortcuts) {
  const WideOptions options = Threads(threads);
  const Record last = hi >= 10000000000 ? Record{9780657630, 1133} : Record{63728127, 950};
  const size_t count = hi >= 10000000000 ? 73 : 60;
  const std::vector<Record> found = detail::RecordsWith(1, hi, options, shortcuts);
  if (found.size() != count || found.back() != last) {
    state.SkipWithError("records differ from the published list");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(detail::RecordsWith(1, hi, options, shortcuts));
  SetRate(state, {"", 1, hi});
}

// Delay records of 2^32..3*2^32, the range that single-thread record
// programs are timed on; tens of seconds on one thread, so the answer (found
// by following every N) is checked after the timed run, not before it.
const std::vector<Record> kRecordsAt32 = {
    {4294967296, 33},    {4294967297, 253},  {4294967323, 483},  {4294967660, 589},
    {4294983618, 638},   {4295146491, 770},  {4296211568, 863},  {4296796848, 969},
    {4405632167, 1044},  {4578853915, 1088}, {4890328815, 1132}, {9780657630, 1133},
    {12212032815, 1154}, {12235060455, 1185}};
constexpr uint64_t kAt32Lo = uint64_t{1} << 32;
constexpr uint64_t kAt32Hi = 3 * (uint64_t{1} << 32);

void RecordsAt32(benchmark::State& state, unsigned threads, Shortcuts shortcuts) {
  const WideOptions options = Threads(threads);
  std::vector<Record> found;
  for (auto _ : state) found = detail::RecordsWith(kAt32Lo, kAt32Hi, options, shortcuts);
  if (found != kRecordsAt32) {
    state.SkipWithError("records differ from following every N");
    return;
  }
  SetRate(state, {"", kAt32Lo, kAt32Hi});
}

struct Variant {
  const char* name;
  Shortcuts shortcuts;
};

const Variant kVariants[] = {
    {"all rules", {}},
    {"no upper half", {false, true, true, true}},
    {"no mod 3", {true, false, true, true}},
    {"no sieve", {true, true, false, true}},
    {"no even records", {true, true, true, false}},
    {"no rule", {false, false, false, false}},
};

// A rate over another's, beside the time and rate it is of.
void Ratio(const bench::RatioReporter& reporter, const std::string& name,
           const std::string& against) {
  const bench::RatioReporter::Figures* a = reporter.Find(name);
  const bench::RatioReporter::Figures* b = reporter.Find(against);
  if (a == nullptr || b == nullptr) return;
  std::printf("%-42s %8.3f s %10.4g N/s %7.2fx of %s\n", name.c_str(), a->seconds,
              a->Counter("N/s"), a->Counter("N/s") / b->Counter("N/s"), against.c_str());
}

void Time(const bench::RatioReporter& reporter, const std::string& name) {
  const bench::RatioReporter::Figures* a = reporter.Find(name);
  if (a != nullptr) std::printf("%-42s %8.3f s\n", name.c_str(), a->seconds);
}

}  // namespace
}  // namespace hailstone::wide

int main(int argc, char** argv) {
  using namespace hailstone::wide;
  const unsigned all = AllThreads();
  auto add = [](const std::string& name, auto&&... args) {
    benchmark::RegisterBenchmark(name.c_str(), args...)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();
  };
  // The rules are weighed on one thread, where the machine's other load
  // shifts the figures least.
  for (const Range* range : {&kLow, &kHigh}) {
    const std::string at = std::string("/") + range->name;
    add("32-bit" + at, ThirtyTwoBit, *range, all);
    add("32-bit, 1 thread" + at, ThirtyTwoBit, *range, 1u);
    add("memo, 1 thread" + at, Memo, *range);
    add("wide" + at, Wide, *range, all, Shortcuts{});
    for (const Variant& v : kVariants) {
      add(std::string("wide, 1 thread, ") + v.name + at, Wide, *range, 1u, v.shortcuts);
    }
  }
  add("records to 10^10", RecordsFromOne, uint64_t{10000000000}, all, Shortcuts{});
  for (const Variant& v : kVariants) {
    add(std::string("records to 10^8, 1 thread, ") + v.name, RecordsFromOne, uint64_t{100000000},
        1u, v.shortcuts);
  }
  Shortcuts portable;
  portable.vectorLanes = false;
  add("records 2^32..3*2^32", RecordsAt32, all, Shortcuts{});
  add("records 2^32..3*2^32, portable lanes", RecordsAt32, all, portable);
  add("records 2^32..3*2^32, 1 thread", RecordsAt32, 1u, Shortcuts{});
  add("records 2^32..3*2^32, 1 thread, portable lanes", RecordsAt32, 1u, portable);
  add("wide/2^40", Wide, kAt40, all, Shortcuts{});
  add("wide/2^40, no rule", Wide, kAt40, all, Shortcuts{false, false, false, false});
  add("wide/2^63", Wide, kAt63, all, Shortcuts{});
  add("wide/2^63, no rule", Wide, kAt63, all, Shortcuts{false, false, false, false});

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  hailstone::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nall threads (%u) unless named; fastest of the repetitions\n", all);
  for (const char* at : {"/low", "/high"}) {
    const std::string wide1 = std::string("wide, 1 thread, all rules") + at;
    Ratio(reporter, std::string("wide") + at, std::string("32-bit") + at);
    Ratio(reporter, wide1, std::string("32-bit, 1 thread") + at);
    Ratio(reporter, wide1, std::string("memo, 1 thread") + at);
    for (const Variant& v : kVariants) {
      Ratio(reporter, std::string("wide, 1 thread, ") + v.name + at, wide1);
    }
  }
  Time(reporter, "records to 10^10");
  for (const Variant& v : kVariants) {
    Ratio(reporter, std::string("records to 10^8, 1 thread, ") + v.name,
          "records to 10^8, 1 thread, all rules");
  }
  Ratio(reporter, "records 2^32..3*2^32", "records 2^32..3*2^32, portable lanes");
  Ratio(reporter, "records 2^32..3*2^32, 1 thread",
        "records 2^32..3*2^32, 1 thread, portable lanes");
  Ratio(reporter, "wide/2^40", "wide/2^40, no rule");
  Ratio(reporter, "wide/2^63", "wide/2^63, no rule");
  benchmark::Shutdown();
  return 0;
}
