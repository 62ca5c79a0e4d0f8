/*
 * Boils repeated benchmark runs down to one set of best figures per benchmark while the usual
 * console lines still appear. The library hands batches of finished runs to ReportRuns, which
 * fills two maps, one of figures and one of error messages. The lookup and printing methods only
 * read those maps, so they are of use once the benchmarks have run. Memory and processor details
 * are asked of the system at the moment they are printed.
 */
#include "ratio_reporter.h"

#ifdef _WIN32
#include <windows.h>
// windows.h first: psapi.h needs its types.
#include <io.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>

#include "processor_name.h"

namespace hailstone::bench {
namespace {

bool StdoutIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdout));
#else
  return isatty(STDOUT_FILENO);
#endif
}

// Highest resident memory of the whole process so far, in bytes.
double PeakResidentBytes() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters{};
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<double>(counters.PeakWorkingSetSize);
#else
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return static_cast<double>(usage.ru_maxrss) * 1024.0;  // reported in KiB
#endif
}

}  // namespace

double RatioReporter::Figures::Counter(const std::string& name) const {
  const auto it = counters.find(name);
  return it == counters.end() ? 0 : it->second;
}

// OO_Defaults is tabular output plus colour, so the column layout is the same either way.
RatioReporter::RatioReporter() : ConsoleReporter(StdoutIsTerminal() ? OO_Defaults : OO_Tabular) {}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    if (run.error_occurred) failed_[run.benchmark_name()] = run.error_message;
    // With repetitions the library also reports aggregates such as mean and standard deviation;
    // counted as runs, they would spoil the minimum and the run count.
    if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
    std::string name = run.run_name.function_name;
    if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
    // The adjusted time is per iteration in the run's own unit, and the multiplier is units per
    // second: 250 ms / 1000 gives 0.25 s.
    const double seconds =
        run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    Figures& figures = figures_[name];
    // The first run is taken as it is, since the initial 0 would win every minimum.
    figures.seconds = figures.runs == 0 ? seconds : std::min(figures.seconds, seconds);
    for (const auto& [counter, value] : run.counters) {
      // Each counter keeps its own maximum, which need not come from the fastest run.
      auto [it, added] = figures.counters.emplace(counter, value);
      if (!added) it->second = std::max(it->second, static_cast<double>(value));
    }
    ++figures.runs;
  }
  ConsoleReporter::ReportRuns(runs);
}

const RatioReporter::Figures* RatioReporter::Find(const std::string& name) const {
  const auto it = figures_.find(name);
  // The pointer leads into the map, whose entries stay in place when others are added.
  return it == figures_.end() ? nullptr : &it->second;
}

int RatioReporter::Repetitions() const {
  int repetitions = 0;
  for (const auto& [name, figures] : figures_) repetitions = std::max(repetitions, figures.runs);
  return repetitions;
}

void RatioReporter::PrintMachine(unsigned threads) const {
  std::printf("peak resident memory of this process: %.1f MiB\n",
              PeakResidentBytes() / (1024.0 * 1024.0));
  std::printf("processor: %s, %u hardware threads; %zu-bit build\n", ProcessorName().c_str(),
              threads, 8 * sizeof(void*));
}

void RatioReporter::PrintFailures() const {
  for (const auto& [name, message] : failed_) {
    std::printf("FAILED: %s: %s\n", name.c_str(), message.c_str());
  }
}

}  // namespace hailstone::bench
