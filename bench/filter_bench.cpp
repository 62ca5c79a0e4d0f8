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
#include "ratio_reporter.h"

namespace hailstone {
namespace {

// Builds three texts of number pairs, then either writes them out or registers benchmarks that
// answer them with the memo solution, the engine and the judge table. The texts live in one global
// vector that the registered lambdas refer to, so it must be filled first and keep its size
// afterwards. Each benchmark goes through Time, which compares one run with the cached output of
// Expected before the timed loop. RatioReporter stores the results by benchmark name and
// PrintTable finds them by building the same names again, so both sides depend on Name.
struct Input {
  const char* name;
  const char* label;
  bool memoRuns;     // within the memo solution's 1..10^6
  bool engineRuns;   // today's way: fast enough to time
  std::string text;  // filled in main
};

// MakeInputs fills the texts by position, so a change of order here needs the same change there.
// The names serve as cache key, file name and part of the benchmark name, so they must differ.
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
    // A negative maxWidth makes the second end another draw from low..high. Otherwise the width is
    // 0..maxWidth, so 19999 gives up to 20,000 N with both ends counted, and the sum is cut at
    // high: from 990000 a width of 15000 ends at 999999.
    int64_t j = maxWidth < 0 ? end(random) : std::min(high, i + width(random));
    // Puts the larger end first on about half the lines. This draw also advances the shared
    // generator, so removing it would change every later line.
    if (random() % 2) std::swap(i, j);
    text += std::to_string(i) + ' ' + std::to_string(j) + '\n';
  }
  return text;
}

// The third input starts close enough to INT32_MAX that adding a width can pass 32 bits; MakeLines
// adds in int64_t and clips at high, so both ends still fit int32_t.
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
  // Built inside the call, so the cost of the whole table counts in the memo solution's time.
  const std::vector<uint16_t> lengths = memo::Lengths();
  std::string out;
  const char* p = text.c_str();
  for (;;) {
    char* end = nullptr;
    const long i = std::strtol(p, &end, 10);
    // strtol skips the newline before a number itself; an end still equal to p means no number was
    // left, which is the normal way out after the last pair.
    if (end == p) break;
    p = end;
    const long j = std::strtol(p, &end, 10);
    if (end == p) break;
    p = end;
    // With ends up to 999999 and a 16-bit length, a line needs at most 6+1+6+1+5+1 = 20 characters
    // and the terminator.
    char line[48];
    // Largest indexes the table without a bounds check, so only inputs marked memoRuns may come
    // here.
    std::snprintf(line, sizeof line, "%ld %ld %d\n", i, j,
                  memo::Largest(lengths, static_cast<int>(i), static_cast<int>(j)));
    out += line;
  }
  return out;
}

// hardware_concurrency may return 0 when the count is unknown; the result here is at least 1.
unsigned AllThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

// The reference output of each input, from which no timed variant may
// differ: the memo solution where it runs, checked against the engine on
// every hundredth line; the engine's elsewhere.
const std::string& Expected(const Input& input) {
  // Kept across calls, as the library may enter a benchmark function several times. References
  // into a std::map stay valid when other inputs are added later.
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
    // Picks the same line numbers from the memo output, which lines up because Memo writes one
    // line for each pair.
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

// The clock starts with the loop over state, so the comparing run and the first computation of the
// reference are not timed. A mismatch marks the benchmark as failed and leaves it without a time.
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

// A thread count of 0 leaves the suffix off, as for the serial memo solution; Table on judge1000
// with 4 threads becomes "Table/judge1000/threads:4".
std::string Name(const char* what, const Input& input, unsigned threads = 0) {
  std::string name = std::string(what) + "/" + input.name;
  if (threads != 0) name += "/threads:" + std::to_string(threads);
  return name;
}

using Figures = bench::RatioReporter::Figures;

// Seconds for the whole input, and the memo solution's time (today's where
// it cannot run) over each.
void PrintTable(const bench::RatioReporter& reporter, unsigned all) {
  const int repetitions = reporter.Repetitions();
  std::printf(
      "\nBest of %d run%s; seconds for the whole input, and the memo solution's time "
      "(today's where it cannot run) over each, in this run:\n",
      repetitions, repetitions == 1 ? "" : "s");
  for (const Input& input : inputs) {
    const Figures* memo = reporter.Find(Name("Memo", input));
    const Figures* today = reporter.Find(Name("Engine", input, all));
    const Figures* anchor = memo != nullptr ? memo : today;
    std::printf("\n%s\n", input.label);
    auto row = [&](const char* label, const std::string& name) {
      const Figures* run = reporter.Find(name);
      if (run == nullptr) return;
      std::printf("  %-36s %9.4f s", label, run->seconds);
      if (anchor != nullptr) std::printf("  %8.2fx", anchor->seconds / run->seconds);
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
  std::printf("\n");
  reporter.PrintMachine(all);
  reporter.PrintFailures();
}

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
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintTable(reporter, all);
  benchmark::Shutdown();
  return reporter.Failed() ? 1 : 0;
}
