// What splitting a search costs: every part of a range run one after the
// other, each on all threads, against the same range in one search, and
// the merge of their lines. Each benchmark checks its answer before it is
// timed; the table at the end gives ratios of this one run (the fastest of
// each benchmark's repetitions).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "hailstone/shard.h"
#include "hailstone/wide.h"
#include "ratio_reporter.h"

namespace hailstone::shard {
namespace {

constexpr uint64_t kLow = 1, kHigh = 1000000000;
const Span kWhole = {kLow, kHigh};
constexpr uint64_t kParts = 16;

// The wide line comes without a line break, which callers add before comparing it with merged
// output; the records text is used as it is.
std::string Whole(Kind kind) {
  return kind == Kind::kWide ? FormatWideLine(kWhole, wide::WideSearch(kLow, kHigh))
                             : FormatRecords(wide::Records(kLow, kHigh));
}

// Searches the parts in turn and labels their lines "part:0" to "part:15", in the form Merge
// takes.
std::vector<SourceLine> Parts(Kind kind) {
  std::vector<SourceLine> lines;
  for (uint64_t k = 0; k < kParts; ++k) {
    lines.push_back(
        {"part:" + std::to_string(k), FormatShard(SearchShard(kind, kWhole, k, kParts))});
  }
  return lines;
}

// The first call for a kind runs the unsplit search over the whole range; the static map keeps the
// text, so later calls just copy it.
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

// An iteration covers all 16 searches, the formatting of their lines and the merge, so the ratio
// to the unsplit search shows the whole cost of splitting.
void Split(benchmark::State& state, Kind kind) {
  for (auto _ : state) {
    const MergeOutcome merged = Merge(Parts(kind));
    if (!merged.ok || merged.output != Expected(kind)) state.SkipWithError("wrong answer");
  }
}

void MergeOnly(benchmark::State& state, Kind kind) {
  // The parts are searched before the loop, which leaves the merge and the comparison of its
  // output as the timed work.
  const std::vector<SourceLine> lines = Parts(kind);
  for (auto _ : state) {
    const MergeOutcome merged = Merge(lines);
    if (!merged.ok || merged.output != Expected(kind)) state.SkipWithError("wrong answer");
  }
}

// Every part run twice, as on two machines: the copies are compared.
void MergeTwice(benchmark::State& state, Kind kind) {
  std::vector<SourceLine> lines = Parts(kind);
  // The count is fixed before lines are added: a loop that tested the growing size would never
  // end. 16 lines become 32, each copy with the same text under another label.
  const size_t once = lines.size();
  for (size_t k = 0; k < once; ++k) lines.push_back({"copy:" + std::to_string(k), lines[k].text});
  for (auto _ : state) {
    const MergeOutcome merged = Merge(lines);
    if (!merged.ok || merged.output != Expected(kind)) state.SkipWithError("wrong answer");
  }
}

// Compares times, not rates, so a figure above 1 means slower: 1.2 s against 1.0 s prints 1.2000x.
// Prints nothing if either benchmark has no figures, as when a filter left it out.
void Ratio(const bench::RatioReporter& reporter, const std::string& name,
           const std::string& against) {
  const bench::RatioReporter::Figures* a = reporter.Find(name);
  const bench::RatioReporter::Figures* b = reporter.Find(against);
  if (a == nullptr || b == nullptr) return;
  std::printf("%-22s %10.3f ms %9.4fx the time of %s (%.3f ms)\n", name.c_str(), a->seconds * 1e3,
              a->seconds / b->seconds, against.c_str(), b->seconds * 1e3);
}

}  // namespace
}  // namespace hailstone::shard

int main(int argc, char** argv) {
  using namespace hailstone::shard;
  // Iterations are fixed by hand: one for a benchmark that searches 10^9 numbers, 100 for the
  // merges alone. Reported times are per iteration, so the two sorts can still be compared.
  const auto add = [](const char* name, auto function, Kind kind, int iterations) {
    benchmark::RegisterBenchmark(name, function, kind)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations)
        ->UseRealTime();
  };
  // These names are also the keys for the ratios below; a name changed in one place only makes its
  // line vanish from the table without an error.
  add("wide, one search", Unsplit, Kind::kWide, 1);
  add("wide, 16 parts", Split, Kind::kWide, 1);
  add("wide, merge", MergeOnly, Kind::kWide, 100);
  add("wide, merge twice", MergeTwice, Kind::kWide, 100);
  add("records, one search", Unsplit, Kind::kRecords, 1);
  add("records, 16 parts", Split, Kind::kRecords, 1);
  add("records, merge", MergeOnly, Kind::kRecords, 100);
  add("records, merge twice", MergeTwice, Kind::kRecords, 100);

  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows from argv, so whatever is left besides the program name
  // is an error and ends the run before any search starts.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  hailstone::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf(
      "\n1..10^9, every part on all threads one after the other; fastest of the "
      "repetitions\n");
  Ratio(reporter, "wide, 16 parts", "wide, one search");
  Ratio(reporter, "wide, merge", "wide, one search");
  // Set against the plain merge rather than the search, this shows what doubling the lines adds.
  Ratio(reporter, "wide, merge twice", "wide, merge");
  Ratio(reporter, "records, 16 parts", "records, one search");
  Ratio(reporter, "records, merge", "records, one search");
  Ratio(reporter, "records, merge twice", "records, merge");
  benchmark::Shutdown();
  return 0;
}
