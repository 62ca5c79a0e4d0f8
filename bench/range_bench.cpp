// Every kernel over the same ranges, on one thread and on all of them,
// beside two anchors: the plain step-by-step scan and the memo solution a
// user would write instead. Every timed search is checked against the plain
// scan; the table at the end puts the speeds side by side as ratios of this
// one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "hailstone/cycle.h"
#include "hailstone/pieces.h"
#include "kernels.h"
#include "ratio_reporter.h"

namespace hailstone {

namespace {

struct Range {
  const char* name;   // in benchmark names, so filters need no escaping
  const char* label;  // in the table
  int32_t lo;
  int32_t hi;
};

const Range kRanges[] = {
    {"1e7", "1..10^7", 1, 10000000},
    {"1e8", "1..10^8", 1, 100000000},
    {"high", "2147483647-10^7..2147483647", INT32_MAX - 10000000, INT32_MAX},
};

// The memo table needs 2 bytes for every value up to the top of the range:
// 4 GiB for the high range, so the memo solution runs on ranges from 1 only.
bool MemoRuns(const Range& range) { return range.lo == 1; }

// Steps of the whole 32-bit domain (every N <= 1 takes none; counted once
// with the merged steps), for the estimate of how long the plain scan would
// need for all of it.
constexpr double kDomainSteps = 453538085656.0;

unsigned AllThreads() { return HardwareThreads(); }

// The classic memo solution: a table of cycle lengths for 1..hi, where each
// N is followed step by step only until it drops below N, and the stored
// length of that value finishes it. Serial by nature, its table grows with
// the top of the range, and it reuses other N's results: that is why it is
// only an anchor here and never a kernel. No cycle length below 10^8
// reaches 1000, so 16 bits hold each.
RangeResult MemoSearch(int32_t lo, int32_t hi, size_t& tableBytes) {
  std::vector<uint16_t> lengths(static_cast<size_t>(hi) + 1);
  tableBytes = lengths.size() * sizeof(uint16_t);
  RangeResult best;
  for (int32_t n = 1; n <= hi; ++n) {
    if (n == 1) {
      lengths[1] = 1;
    } else {
      uint64_t value = static_cast<uint64_t>(n);
      uint16_t steps = 0;
      while (value >= static_cast<uint64_t>(n)) {
        value = (value & 1) ? 3 * value + 1 : value / 2;
        ++steps;
      }
      lengths[n] = static_cast<uint16_t>(steps + lengths[value]);
    }
    if (n >= lo && lengths[n] > best.largest) best = {lengths[n], n};
  }
  return best;
}

// Steps taken by every N of the range, summed on all threads: the work a
// kernel does, whatever shortcuts its arithmetic takes.
uint64_t StepsIn(const Range& range) {
  std::atomic<uint64_t> total{0};
  std::atomic<int64_t> next{range.lo};
  constexpr int64_t kPiece = 1 << 16;
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < AllThreads(); ++t) {
    threads.emplace_back([&] {
      uint64_t steps = 0;
      for (int64_t lo; (lo = next.fetch_add(kPiece)) <= range.hi;) {
        const int64_t hi = std::min<int64_t>(range.hi, lo + kPiece - 1);
        for (int64_t n = lo; n <= hi; ++n) {
          steps += static_cast<uint64_t>(CycleLength(static_cast<int32_t>(n)) - 1);
        }
      }
      total += steps;
    });
  }
  for (std::thread& thread : threads) thread.join();
  return total;
}

struct Expected {
  RangeResult result;
  uint64_t steps;
};

const Expected& ExpectedFor(const Range& range) {
  static std::map<const Range*, Expected> known;
  auto it = known.find(&range);
  if (it == known.end()) {
    SearchOptions plain;
    plain.kernel = Kernel::kPlain;
    it = known.emplace(&range, Expected{SearchRange(range.lo, range.hi, plain), StepsIn(range)})
             .first;
  }
  return it->second;
}

void SetRate(benchmark::State& state, const char* name, double perSearch) {
  state.counters[name] = benchmark::Counter(perSearch * static_cast<double>(state.iterations()),
                                            benchmark::Counter::kIsRate);
}

// Every timed search is checked, rather than one untimed search first: the
// plain scan of 1..10^8 on one thread takes long enough without a second.
void Search(benchmark::State& state, const Range& range, Kernel kernel, unsigned threads) {
  SearchOptions options;
  options.kernel = kernel;
  options.threads = threads;
  const Expected& expected = ExpectedFor(range);
  for (auto _ : state) {
    if (SearchRange(range.lo, range.hi, options) != expected.result) {
      state.SkipWithError("result differs from the plain scan");
      break;
    }
  }
  if (state.error_occurred()) return;
  SetRate(state, "N/s", static_cast<double>(RangeSize(range.lo, range.hi)));
  SetRate(state, "steps/s", static_cast<double>(expected.steps));
}

void Memo(benchmark::State& state, const Range& range) {
  const Expected& expected = ExpectedFor(range);
  size_t tableBytes = 0;
  for (auto _ : state) {
    if (MemoSearch(range.lo, range.hi, tableBytes) != expected.result) {
      state.SkipWithError("result differs from the plain scan");
      break;
    }
  }
  if (state.error_occurred()) return;
  // Steps per second would mislead here: the table spares most of them.
  SetRate(state, "N/s", static_cast<double>(RangeSize(range.lo, range.hi)));
  state.counters["table bytes"] = static_cast<double>(tableBytes);
}

std::string Name(const Range& range, Kernel kernel, unsigned threads) {
  return std::string("Search/") + KernelName(kernel) + "/" + range.name +
         "/threads:" + std::to_string(threads);
}

std::string MemoName(const Range& range) { return std::string("Memo/") + range.name; }

using Figures = bench::RatioReporter::Figures;

double Rate(const Figures* run) { return run->Counter("N/s"); }

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Time, rate and both ratios of one run, or "-" where a filtered run lacks
// a figure.
std::string Cells(const Figures* run, const Figures* plain, const Figures* memo, double count) {
  auto cell = [](bool known, const char* format, double value) {
    return known ? Format(format, value) : std::string("-");
  };
  char text[128];
  std::snprintf(text, sizeof text, "%10s %9s %9s %9s",
                cell(run, "%.4g", run ? count / Rate(run) : 0).c_str(),
                cell(run, "%.1f", run ? Rate(run) / 1e6 : 0).c_str(),
                cell(run && plain, "%.2fx", run && plain ? Rate(run) / Rate(plain) : 0).c_str(),
                cell(run && memo, "%.2fx", run && memo ? Rate(run) / Rate(memo) : 0).c_str());
  return text;
}

// Whether a filtered run measured anything on the range.
bool Measured(const bench::RatioReporter& reporter, const Range& range) {
  for (const auto& [name, figures] : reporter.All()) {
    if (name.find(std::string("/") + range.name + "/") != std::string::npos ||
        name == MemoName(range))
      return true;
  }
  return false;
}

void PrintTable(const bench::RatioReporter& reporter, const std::vector<Kernel>& kernels,
                const std::vector<const detail::KernelRow*>& skipped, unsigned all) {
  if (const int repetitions = reporter.Repetitions(); repetitions > 0) {
    std::printf(
        "\nBest of %d run%s of each benchmark. s: seconds for the whole range; M N/s: millions "
        "of N per second;\nvs plain, vs memo: speed over that anchor's on one thread, in this "
        "run.\n",
        repetitions, repetitions == 1 ? "" : "s");
  }
  const std::string allHeading = std::to_string(all) + " threads";
  for (const Range& range : kRanges) {
    const Figures* plain = reporter.Find(Name(range, Kernel::kPlain, 1));
    const Figures* memo = reporter.Find(MemoName(range));
    const double count = static_cast<double>(RangeSize(range.lo, range.hi));
    if (!Measured(reporter, range)) continue;
    std::printf("\n%s (%.0f N)\n", range.label, count);
    std::printf("%-12s | %-40s | %s\n", "", "one thread", allHeading.c_str());
    std::printf("%-12s | %10s %9s %9s %9s | %10s %9s %9s %9s %10s\n", "kernel", "s", "M N/s",
                "vs plain", "vs memo", "s", "M N/s", "vs plain", "vs memo", " efficiency");
    auto row = [&](const char* label, const Figures* one, const Figures* many,
                   const std::string& note) {
      if (one == nullptr && many == nullptr) return;
      std::printf(
          "%-12s | %s | %s %11s%s\n", label, Cells(one, plain, memo, count).c_str(),
          Cells(many, plain, memo, count).c_str(),
          one && many ? Format("%.0f%%", 100.0 * Rate(many) / Rate(one) / all).c_str() : "-",
          note.c_str());
    };
    for (Kernel kernel : kernels) {
      row(KernelName(kernel), reporter.Find(Name(range, kernel, 1)),
          reporter.Find(Name(range, kernel, all)), "");
    }
    if (memo != nullptr) {
      row("memo", memo, nullptr,
          Format("  table %.1f MiB", memo->Counter("table bytes") / (1024.0 * 1024.0)));
    } else if (!MemoRuns(range)) {
      std::printf("%-12s | not run: its table would need %.1f GiB\n", "memo",
                  (static_cast<double>(range.hi) + 1) * 2 / (1024.0 * 1024.0 * 1024.0));
    }
    if (plain != nullptr && std::string(range.name) == "high") {
      std::printf("plain, one thread, whole 32-bit domain (%.3g steps): about %.0f s\n",
                  kDomainSteps, kDomainSteps / (Rate(plain) * ExpectedFor(range).steps / count));
    }
  }
  std::printf("\nefficiency: all-thread speed over one-thread speed, divided by %u threads\n", all);
  reporter.PrintMachine(all);
  for (const detail::KernelRow* row : skipped) {
    std::printf("skipped: %s (this processor lacks %s)\n", row->name, row->needs);
  }
  reporter.PrintFailures();
}

}  // namespace
}  // namespace hailstone

int main(int argc, char** argv) {
  using namespace hailstone;
  // Every kernel of the table that this processor runs; the others are
  // named at the end.
  std::vector<Kernel> kernels;
  std::vector<const detail::KernelRow*> skipped;
  for (const detail::KernelRow& row : detail::KernelTable()) {
    if (detail::Runs(row)) {
      kernels.push_back(row.kernel);
    } else {
      skipped.push_back(&row);
    }
  }
  const unsigned all = AllThreads();
  for (const Range& range : kRanges) {
    for (Kernel kernel : kernels) {
      for (unsigned threads : {1u, all}) {
        benchmark::RegisterBenchmark(Name(range, kernel, threads).c_str(), Search, range, kernel,
                                     threads)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
    }
    if (MemoRuns(range)) {
      benchmark::RegisterBenchmark(MemoName(range).c_str(), Memo, range)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintTable(reporter, kernels, skipped, all);
  benchmark::Shutdown();
  // A kernel that gets a range wrong fails the run, whatever its speed.
  return reporter.Failed() ? 1 : 0;
}
