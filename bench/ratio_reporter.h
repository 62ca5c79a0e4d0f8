// The console's lines as each benchmark runs, and the best figures of each
// kept for the table of ratios a benchmark prints at the end: every ratio
// is of this one run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace hailstone::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Of repeated runs (--benchmark_repetitions) the best stands: the others
  // lost time to whatever else the machine was doing.
  struct Figures {
    double seconds = 0;                      // the fastest run
    std::map<std::string, double> counters;  // the highest of each
    int runs = 0;

    double Counter(const std::string& name) const;  // 0 where the benchmark set none
  };

  // Colour only on a terminal: piped into a file, the table stays text.
  RatioReporter();

  void ReportRuns(const std::vector<Run>& runs) override;

  // By the name the benchmark was registered under, without what its run
  // options add (iterations, real time); nullptr where it failed or a
  // filter left it out.
  const Figures* Find(const std::string& name) const;
  const std::map<std::string, Figures>& All() const { return figures_; }
  int Repetitions() const;  // the most runs of any benchmark

  // The table's foot: the process's peak memory and the processor.
  void PrintMachine(unsigned threads) const;
  // A benchmark that got its answer wrong fails the run, whatever its speed.
  void PrintFailures() const;
  bool Failed() const { return !failed_.empty(); }

 private:
  std::map<std::string, Figures> figures_;
  std::map<std::string, std::string> failed_;  // by the run's full name
};

}  // namespace hailstone::bench
