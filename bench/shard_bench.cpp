// What splitting a search costs: every part of a range run one after the
// other, each on all threads, against the same range in one search, and
// the merge of their lines. Each benchmark checks its answer before it is
// timed; the table at the end gives ratios of this one run (the fastest of
// each benchmark's repetitions).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "hailstone/shard.h"
#include "hailstone/wide.h"

namespace hailstone::shard {
namespace {

constexpr uint64_t kLow = 1, kHigh = 1000000000;
const Span kWhole = {kLow, kHigh};
constexpr uint64_t kParts = 16;

// A wide answer comes back without a line end, while the records text is compared as it is.
// Callers therefore add '\n' for the wide kind alone before holding it against merged output.
std::string Whole(Kind kind) {
  return kind == Kind::kWide ? FormatWideLine(kWhole, wide::WideSearch(kLow, kHigh))
                             : FormatRecords(wide::Records(kLow, kHigh));
}

// Searches the parts in order, k = 0 to 15, and labels each line with its own source name,
// "part:0" to "part:15".
std::vector<SourceLine> Parts(Kind kind) {
  std::vector<SourceLine> lines;
  for (uint64_t k = 0; k < kParts; ++k) {
    lines.push_back(
        {"part:" + std::to_string(k), FormatShard(SearchShard(kind, kWhole, k, kParts))});
  }
  return lines;
}

// The reference comes from the unsplit search, so split and merged answers are held against a
// result that never went through Merge. An empty entry means the kind has not been searched yet;
// later calls copy the stored text.
std::string Expected(Kind kind) {
  static std::map<Kind, std::string> expected;
  std::string& text = expected[kind];
  if (text.empty()) text = kind == Kind::kWide ? Whole(kind) + '\n' : Whole(kind);
  return text;
}

void Unsplit(benchmark::State& state, Kind kind) {
  for (auto _ : state) {
    const std::string text = Whole(kind) + (kind == Kind::kWide ? "\n" : "");
    if (text != Expected(kind)) state.SkipWithError("wrong answer");
  }
}

void Split(benchmark::State& state, Kind kind) {
  for (auto _ : state) {
    // Searching, formatting and merging all sit inside the loop, so the time covers the full price
    // of splitting.
    const MergeOutcome merged = Merge(Parts(kind));
    if (!merged.ok || merged.output != Expected(kind)) state.SkipWithError("wrong answer");
  }
}

void MergeOnly(benchmark::State& state, Kind kind) {
  // The parts are searched ahead of the loop, which keeps their cost out of the merge time.
  const std::vector<SourceLine> lines = Parts(kind);
  for (auto _ : state) {
    const MergeOutcome merged = Merge(lines);
    if (!merged.ok || merged.output != Expected(kind)) state.SkipWithError("wrong answer");
  }
}

// Every part run twice, as on two machines: the copies are compared.
void MergeTwice(benchmark::State& state, Kind kind) {
  std::vector<SourceLine> lines = Parts(kind);
  // Taken before the loop because lines grows inside it, from 16 entries to 32.
  const size_t once = lines.size();
  for (size_t k = 0; k < once; ++k) lines.push_back({"copy:" + std::to_string(k), lines[k].text});
  for (auto _ : state) {
    const MergeOutcome merged = Merge(lines);
    if (!merged.ok || merged.output != Expected(kind)) state.SkipWithError("wrong answer");
  }
}

// Fastest time of each benchmark over its repetitions, for the closing table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Aggregates of repeated runs must stay out: cut at the slash they would share the
      // benchmark's key, and a small standard deviation would pass for the fastest time.
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      std::string name = run.benchmark_name();
      // "wide, merge/iterations:100/real_time" becomes "wide, merge", the key Ratio looks up, so
      // registered names must hold no slash themselves.
      if (const size_t slash = name.find('/'); slash != std::string::npos) name.resize(slash);
      // Time per iteration in the benchmark's own unit. Dividing by 1e3 gives seconds only because
      // add sets milliseconds for all.
      const double s = run.GetAdjustedRealTime() / 1e3;
      double& seconds = seconds_[name];
      // A new map entry starts at 0, which would win every minimum, so 0 stands for no time yet.
      seconds = seconds == 0 ? s : std::min(seconds, s);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Compares times, not speeds: 4 ms against 8 s prints 0.0005x. If a filter or an error left
  // either name without a time, the line is left out.
  void Ratio(const std::string& name, const std::string& against) const {
    auto a = seconds_.find(name);
    auto b = seconds_.find(against);
    if (a == seconds_.end() || b == seconds_.end()) return;
    std::printf("%-22s %10.3f ms %9.4fx the time of %s (%.3f ms)\n", name.c_str(), a->second * 1e3,
                a->second / b->second, against.c_str(), b->second * 1e3);
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace
}  // namespace hailstone::shard

int main(int argc, char** argv) {
  using namespace hailstone::shard;
  // Real time is used because the searches run on several threads, whose work the main thread's
  // CPU time would miss.
  const auto add = [](const char* name, auto function, Kind kind, int iterations) {
    benchmark::RegisterBenchmark(name, function, kind)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations)
        ->UseRealTime();
  };
  // These names are also the keys of the Ratio calls below; a spelling that differs there drops
  // its line silently.
  add("wide, one search", Unsplit, Kind::kWide, 1);
  add("wide, 16 parts", Split, Kind::kWide, 1);
  add("wide, merge", MergeOnly, Kind::kWide, 100);
  add("wide, merge twice", MergeTwice, Kind::kWide, 100);
  add("records, one search", Unsplit, Kind::kRecords, 1);
  add("records, 16 parts", Split, Kind::kRecords, 1);
  add("records, merge", MergeOnly, Kind::kRecords, 100);
  add("records, merge twice", MergeTwice, Kind::kRecords, 100);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf(
      "\n1..10^9, every part on all threads one after the other; fastest of the "
      "repetitions\n");
  reporter.Ratio("wide, 16 parts", "wide, one search");
  reporter.Ratio("wide, merge", "wide, one search");
  // Measured against the single merge, so the ratio shows what the second copy of each part adds.
  reporter.Ratio("wide, merge twice", "wide, merge");
  reporter.Ratio("records, 16 parts", "records, one search");
  reporter.Ratio("records, merge", "records, one search");
  reporter.Ratio("records, merge twice", "records, merge");
  benchmark::Shutdown();
  return 0;
}
