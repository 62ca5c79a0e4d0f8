// The judge filter's loop (lines read, parsed, answered and formatted, in
// memory) beside the memo solution a user would write for the same job: a
// table of cycle lengths for 1..10^6, then a scan of it for each line. Also
// today's way, a range search for every line, where the table cannot reach.
// Every variant's output is checked before it is timed; the table at the
// end gives the ratios of this one run.
//
//   hailstone_filter_bench [benchmark flags]
//   hailstone_filter_bench --write-inputs=DIR   # the three inputs as files
#include <benchmark/benchmark.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "answer_batch.h"
#include "hailstone/cycle.h"
#include "judge_table.h"
#include "line_reader.h"
#include "memo_judge.h"
#include "pair_line.h"
#include "processor_name.h"

namespace hailstone {
namespace {

struct Input {
  const char* name;
  const char* label;
  bool memoRuns;     // within the memo solution's 1..10^6
  bool engineRuns;   // today's way: fast enough to time
  std::string text;  // filled in main
};

std::vector<Input> inputs = {
    {"judge1000", "1,000 lines, both ends random in 1..999,999", true, true, {}},
    {"judge100k", "100,000 lines, ranges up to 20,000 wide in 1..999,999", true, false, {}},
    {"high10k", "10,000 lines, ranges up to 1,000 wide in 2^31-10^6..2^31-1", false, true, {}},
};

// Fixed seeds: the same lines in every run and on every machine.
std::string MakeLines(int count, int64_t low, int64_t high, int64_t maxWidth, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<int64_t> end(low, high);
  std::uniform_int_distribution<int64_t> width(0, maxWidth);
  std::string text;
  for (int k = 0; k < count; ++k) {
    int64_t i = end(random);
    int64_t j = maxWidth < 0 ? end(random) : std::min(high, i + width(random));
    if (random() % 2) std::swap(i, j);
    text += std::to_string(i) + ' ' + std::to_string(j) + '\n';
  }
  return text;
}

void MakeInputs() {
  inputs[0].text = MakeLines(1000, 1, memo::kTop, -1, 1);
  inputs[1].text = MakeLines(100000, 1, memo::kTop, 19999, 2);
  inputs[2].text = MakeLines(10000, INT32_MAX - 1000000, INT32_MAX, 999, 3);
}

// The filter's loop over text in memory, with the answer for a pair from
// answer(i, j); malformed lines do not occur in these inputs.
template <typename Answer>
std::string Filter(const std::string& text, Answer&& answer) {
  size_t offset = 0;
  cli::LineReader reader(
      [&](char* buffer, size_t size) {
        const size_t count = std::min(size, text.size() - offset);
        std::memcpy(buffer, text.data() + offset, count);
        offset += count;
        return count;
      },
      size_t{1} << 20);
  std::string out;
  std::string line;
  bool tooLong = false;
  while (reader.Next(line, tooLong)) {
    const cli::PairLine pair = cli::ParsePairLine(line);
    if (pair.kind != cli::LineKind::kPair) continue;
    answer(pair.i, pair.j, out);
  }
  return out;
}

// The program's own way: lines the table holds answered a batch at a time,
// the others by the engine.
std::string WithTable(const std::string& text, unsigned threads, size_t* bytes = nullptr) {
  SearchOptions options;
  options.threads = threads;
  cli::JudgeTable table(options);
  cli::AnswerBatch batch(table, cli::AnswerBatch::kMostLines);
  std::string out = Filter(text, [&](int32_t i, int32_t j, std::string& to) {
    if (table.WithinBound(i, j)) {
      batch.Add(i, j, to);
    } else {
      batch.Answer(to);
      cli::AppendAnswer(to, i, j, table.Search(i, j).largest);
    }
  });
  batch.Answer(out);
  if (bytes != nullptr) *bytes = table.Bytes();
  return out;
}

std::string WithEngine(const std::string& text, unsigned threads) {
  SearchOptions options;
  options.threads = threads;
  return Filter(text, [&](int32_t i, int32_t j, std::string& to) {
    cli::AppendAnswer(to, i, j, SearchRange(i, j, options).largest);
  });
}

// The memo solution, its numbers read with strtol and written with
// snprintf as its author would (sscanf on the whole text would measure the C
// library's strlen instead).
std::string Memo(const std::string& text) {
  const std::vector<uint16_t> lengths = memo::Lengths();
  std::string out;
  const char* p = text.c_str();
  for (;;) {
    char* end = nullptr;
    const long i = std::strtol(p, &end, 10);
    if (end == p) break;
    p = end;
    const long j = std::strtol(p, &end, 10);
    if (end == p) break;
    p = end;
    char line[48];
    std::snprintf(line, sizeof line, "%ld %ld %d\n", i, j,
                  memo::Largest(lengths, static_cast<int>(i), static_cast<int>(j)));
    out += line;
  }
  return out;
}

unsigned AllThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

// The reference output of each input, from which no timed variant may
// differ: the memo solution where it runs, checked against the engine on
// every hundredth line; the engine's elsewhere.
const std::string& Expected(const Input& input) {
  static std::map<std::string, std::string> known;
  auto it = known.find(input.name);
  if (it != known.end()) return it->second;
  std::string expected = input.memoRuns ? Memo(input.text) : WithEngine(input.text, AllThreads());
  if (input.memoRuns) {
    std::string sample;
    size_t start = 0;
    for (int k = 0; start < input.text.size(); ++k) {
      const size_t end = input.text.find('\n', start) + 1;
      if (k % 100 == 0) sample += input.text.substr(start, end - start);
      start = end;
    }
    const std::string engine = WithEngine(sample, AllThreads());
    std::string memoSample;
    start = 0;
    for (int k = 0; start < expected.size(); ++k) {
      const size_t end = expected.find('\n', start) + 1;
      if (k % 100 == 0) memoSample += expected.substr(start, end - start);
      start = end;
    }
    if (engine != memoSample) {
      std::fprintf(stderr, "the memo solution differs from the engine on %s\n", input.name);
      std::exit(1);
    }
  }
  return known.emplace(input.name, std::move(expected)).first->second;
}

template <typename Run>
void Time(benchmark::State& state, const Input& input, Run&& run) {
  const std::string& expected = Expected(input);
  if (run() != expected) {
    state.SkipWithError("output differs from the reference");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(run());
  state.counters["lines/s"] = benchmark::Counter(
      static_cast<double>(std::count(input.text.begin(), input.text.end(), '\n')) *
          static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

std::string Name(const char* what, const Input& input, unsigned threads = 0) {
  std::string name = std::string(what) + "/" + input.name;
  if (threads != 0) name += "/threads:" + std::to_string(threads);
  return name;
}

double PeakResidentMiB() {
#ifdef _WIN32
  return 0;
#else
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
#endif
}

// Keeps the fastest repetition of each benchmark for the closing table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) failed_[run.benchmark_name()] = run.error_message;
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      std::string name = run.benchmark_name();
      if (const size_t cut = name.find("/real_time"); cut != std::string::npos) name.resize(cut);
      const double seconds = run.GetAdjustedRealTime() / 1e3;  // reported in ms
      auto [it, added] = best_.emplace(name, seconds);
      if (!added) it->second = std::min(it->second, seconds);
      ++runs_[name];
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintTable(unsigned all) const {
    int repetitions = 0;
    for (const auto& [name, count] : runs_) repetitions = std::max(repetitions, count);
    std::printf(
        "\nBest of %d run%s; seconds for the whole input, and the memo solution's time "
        "(today's where it cannot run) over each, in this run:\n",
        repetitions, repetitions == 1 ? "" : "s");
    for (const Input& input : inputs) {
      const double* memo = Find(Name("Memo", input));
      const double* today = Find(Name("Engine", input, all));
      const double* anchor = memo != nullptr ? memo : today;
      std::printf("\n%s\n", input.label);
      auto row = [&](const char* label, const std::string& name) {
        const double* s = Find(name);
        if (s == nullptr) return;
        std::printf("  %-36s %9.4f s", label, *s);
        if (anchor != nullptr) std::printf("  %8.2fx", *anchor / *s);
        std::printf("\n");
      };
      row("memo solution (serial)", Name("Memo", input));
      row("today: a search a line, 1 thread", Name("Engine", input, 1));
      row(("today: a search a line, " + std::to_string(all) + " threads").c_str(),
          Name("Engine", input, all));
      row("table, 1 thread", Name("Table", input, 1));
      row(("table, " + std::to_string(all) + " threads").c_str(), Name("Table", input, all));
      if (!input.memoRuns) std::printf("  memo solution: not run, its table ends at 10^6\n");
      size_t bytes = 0;
      WithTable(input.text, all, &bytes);
      std::printf("  table held at the end: %.2f MiB\n", static_cast<double>(bytes) / (1 << 20));
    }
    std::printf("\npeak resident memory of this process: %.1f MiB\n", PeakResidentMiB());
    std::printf("processor: %s, %u hardware threads; %zu-bit build\n",
                hailstone::bench::ProcessorName().c_str(), all, 8 * sizeof(void*));
    for (const auto& [name, message] : failed_) {
      std::printf("FAILED: %s: %s\n", name.c_str(), message.c_str());
    }
  }

  bool Failed() const { return !failed_.empty(); }

 private:
  const double* Find(const std::string& name) const {
    auto it = best_.find(name);
    return it == best_.end() ? nullptr : &it->second;
  }
  std::map<std::string, double> best_;
  std::map<std::string, int> runs_;
  std::map<std::string, std::string> failed_;
};

bool WriteInputs(const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    std::fprintf(stderr, "cannot create %s: %s\n", dir.c_str(), error.message().c_str());
    return false;
  }
  for (const Input& input : inputs) {
    const std::string path = dir + "/" + input.name + ".txt";
    errno = 0;
    std::ofstream file(path, std::ios::binary);
    file << input.text;
    if (!file.flush()) {
      const int reason = errno;
      std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(),
                   reason != 0 ? std::strerror(reason) : "write failed");
      return false;
    }
    std::printf("%s\n", path.c_str());
  }
  return true;
}

}  // namespace
}  // namespace hailstone

int main(int argc, char** argv) {
  using namespace hailstone;
  MakeInputs();
  const std::string_view flag = "--write-inputs=";
  if (argc == 2 && std::string_view(argv[1]).starts_with(flag)) {
    return WriteInputs(std::string(argv[1] + flag.size())) ? 0 : 1;
  }
  const unsigned all = AllThreads();
  for (const Input& input : inputs) {
    auto add = [](const std::string& name, auto&& run) {
      benchmark::RegisterBenchmark(name.c_str(), run)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    if (input.memoRuns) {
      add(Name("Memo", input), [&input](benchmark::State& state) {
        Time(state, input, [&] { return Memo(input.text); });
      });
    }
    for (unsigned threads : {1u, all}) {
      if (input.engineRuns) {
        add(Name("Engine", input, threads), [&input, threads](benchmark::State& state) {
          Time(state, input, [&] { return WithEngine(input.text, threads); });
        });
      }
      add(Name("Table", input, threads), [&input, threads](benchmark::State& state) {
        Time(state, input, [&] { return WithTable(input.text, threads); });
      });
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintTable(all);
  benchmark::Shutdown();
  return reporter.Failed() ? 1 : 0;
}
