// Every kernel over the same two ranges, on one thread and on all of them.
// Each benchmark first checks its answer against the plain scan; the table
// at the end puts the speeds side by side as ratios of this one run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "hailstone/cycle.h"

namespace hailstone {
namespace {

struct Range {
  const char* name;
  int32_t lo;
  int32_t hi;
};

const Range kRanges[] = {
    {"low", 1, 10000000},
    {"high", INT32_MAX - 10000000, INT32_MAX},
};

// Steps of the whole 32-bit domain (every N <= 1 takes none; counted once
// with the merged steps), for the
// estimate of how long the plain scan would need for all of it.
constexpr double kDomainSteps = 453538085656.0;

unsigned AllThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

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

void Search(benchmark::State& state, const Range& range, Kernel kernel, unsigned threads) {
  SearchOptions options;
  options.kernel = kernel;
  options.threads = threads;
  const Expected& expected = ExpectedFor(range);
  if (SearchRange(range.lo, range.hi, options) != expected.result) {
    state.SkipWithError("result differs from the plain scan");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(SearchRange(range.lo, range.hi, options));
  }
  const double count = static_cast<double>(RangeSize(range.lo, range.hi));
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["N/s"] = benchmark::Counter(count * iterations, benchmark::Counter::kIsRate);
  state.counters["steps/s"] = benchmark::Counter(static_cast<double>(expected.steps) * iterations,
                                                 benchmark::Counter::kIsRate);
}

std::string Name(const Range& range, Kernel kernel, unsigned threads) {
  return std::string("Search/") + KernelName(kernel) + "/" + range.name +
         "/threads:" + std::to_string(threads);
}

// Keeps every run's rates for the closing table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      std::string name = run.benchmark_name();
      const std::string suffix = "/real_time";
      if (name.size() > suffix.size() && name.ends_with(suffix))
        name.resize(name.size() - suffix.size());
      // Of repeated runs (--benchmark_repetitions) the fastest stands: the
      // others lost time to whatever else the machine was doing.
      Rates& rates = rates_[name];
      rates.n = std::max(rates.n, static_cast<double>(run.counters.at("N/s")));
      rates.steps = std::max(rates.steps, static_cast<double>(run.counters.at("steps/s")));
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios(const std::vector<Kernel>& kernels, unsigned all) const {
    std::printf("\n%-12s %-5s %12s %12s %9s %12s %9s %10s\n", "kernel", "range", "1 thread N/s",
                "steps/s", "vs plain", "all N/s", "vs plain", "efficiency");
    for (const Range& range : kRanges) {
      const Rates* plain = Find(Name(range, Kernel::kPlain, 1));
      for (Kernel kernel : kernels) {
        const Rates* one = Find(Name(range, kernel, 1));
        const Rates* many = Find(Name(range, kernel, all));
        if (one == nullptr && many == nullptr) continue;
        // A filtered run may lack some of the figures: those show as "-".
        auto cell = [](bool known, const char* format, double value) {
          std::string text(32, '\0');
          if (known) {
            text.resize(
                static_cast<size_t>(std::snprintf(text.data(), text.size(), format, value)));
          } else {
            text = "-";
          }
          return text;
        };
        std::printf(
            "%-12s %-5s %12s %12s %9s %12s %9s %10s\n", KernelName(kernel), range.name,
            cell(one, "%.4g", one ? one->n : 0).c_str(),
            cell(one, "%.4g", one ? one->steps : 0).c_str(),
            cell(one && plain, "%.2fx", one && plain ? one->n / plain->n : 0).c_str(),
            cell(many, "%.4g", many ? many->n : 0).c_str(),
            cell(many && plain, "%.2fx", many && plain ? many->n / plain->n : 0).c_str(),
            cell(one && many, "%.0f%%", one && many ? 100.0 * many->n / one->n / all : 0).c_str());
      }
      if (plain != nullptr && std::string(range.name) == "high") {
        std::printf("plain, one thread, whole 32-bit domain (%.3g steps): about %.0f s\n",
                    kDomainSteps, kDomainSteps / plain->steps);
      }
    }
    std::printf("efficiency: all-thread speed over one-thread speed, divided by %u threads\n", all);
  }

 private:
  struct Rates {
    double n = 0;
    double steps = 0;
  };
  const Rates* Find(const std::string& name) const {
    auto it = rates_.find(name);
    return it == rates_.end() ? nullptr : &it->second;
  }
  std::map<std::string, Rates> rates_;
};

}  // namespace
}  // namespace hailstone

int main(int argc, char** argv) {
  using namespace hailstone;
  const std::vector<Kernel> kernels = SupportedKernels();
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
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios(kernels, all);
  benchmark::Shutdown();
  return 0;
}
