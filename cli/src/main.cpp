// hailstone-cli: the result line for two bounds, or a filter over lines of
// "i j" pairs in the classic judge format.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "hailstone/bound.h"
#include "hailstone/cycle.h"
#include "hailstone/search_command.h"
#include "line_reader.h"
#include "pair_line.h"
#include "quote.h"
#include "terminal.h"

namespace {

using hailstone::cli::IsTerminal;
using hailstone::cli::Quote;

constexpr const char* kName = "hailstone-cli";
constexpr unsigned kMaxThreads = 1024;
// A line of two bounds is short; anything longer is read past, not kept.
constexpr size_t kMaxLineBytes = size_t{1} << 20;

enum ExitStatus { kOk = 0, kFailed = 1, kUsage = 2 };

constexpr const char* kUsageText =
    "Usage: hailstone-cli [--threads N] [--] LOW HIGH\n"
    "       hailstone-cli [--threads N] < PAIRS\n"
    "\n"
    "With LOW and HIGH, prints the largest 3n+1 cycle length of every N from\n"
    "LOW to HIGH (either order, both included) and the lowest N that has it:\n"
    "  Between 1 and 100 the max cycle length is 119 for N=97\n"
    "\n"
    "Without them, reads lines of two bounds \"i j\" from standard input and\n"
    "writes \"i j max\" for each, as contest judges expect.\n"
    "\n"
    "A bound is a 32-bit integer: decimal (-42, +7, 007) or hexadecimal\n"
    "($1F, x1F, 0x1F); leading spaces are allowed, nothing else is.\n"
    "\n"
    "Options:\n"
    "  --threads N  use N threads (default: every hardware thread)\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n"
    "  --           end of options; later arguments are bounds\n"
    "\n"
    "Exit status: 0 on success, 1 if a line of input was malformed or output\n"
    "failed, 2 for a bad argument.\n";

void Complain(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kName, message.c_str());
}

// Writes to standard output; false once output has failed. A closed pipe
// ends the program quietly, any other failure is reported once.
class Output {
 public:
  bool Write(std::string_view text) {
    if (failed_) return false;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) return Fail();
    return true;
  }
  bool Flush() {
    if (failed_) return false;
    if (std::fflush(stdout) != 0) return Fail();
    return true;
  }

 private:
  bool Fail() {
    failed_ = true;
    if (!hailstone::cli::IsClosedPipe(errno)) {
      Complain(std::string("cannot write output: ") + std::strerror(errno));
    }
    return false;
  }
  bool failed_ = false;
};

// Shows how far a search has got, on a terminal only and only once it has
// run long enough for a person to wonder.
class ProgressLine {
 public:
  ProgressLine() : enabled_(IsTerminal(stderr)), start_(Clock::now()) {}
  ~ProgressLine() { Clear(); }

  void Restart() {
    Clear();
    start_ = Clock::now();
    last_ = {};
  }

  void Update(uint64_t done, uint64_t total) {
    if (!enabled_ || done >= total) return;
    const auto now = Clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200)) {
      return;
    }
    last_ = now;
    shown_ = true;
    width_ = std::fprintf(stderr, "\r%s: %5.1f%% of %llu N", kName,
                          100.0 * static_cast<double>(done) / static_cast<double>(total),
                          static_cast<unsigned long long>(total));
    std::fflush(stderr);
  }

 private:
  using Clock = std::chrono::steady_clock;
  void Clear() {
    if (!shown_) return;
    hailstone::cli::EraseLine(stderr, width_);
    std::fflush(stderr);
    shown_ = false;
  }
  bool enabled_;
  bool shown_ = false;
  int width_ = 0;
  Clock::time_point start_;
  Clock::time_point last_{};
};

bool ParseThreads(std::string_view text, unsigned& threads) {
  if (text.empty() || text.size() > 4) return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > kMaxThreads) return false;
  threads = value;
  return true;
}

int RunFilter(const hailstone::SearchOptions& base) {
  Output out;
  ProgressLine progress;
  hailstone::SearchOptions options = base;
  options.progress = [&](uint64_t done, uint64_t total) { progress.Update(done, total); };
  // Someone typing pairs wants each answer at once; a pipe can wait.
  const bool interactive = IsTerminal(stdin) || IsTerminal(stdout);

  int status = kOk;
  int readError = 0;  // errno of a failed read, kept before anything else can change it
  hailstone::cli::LineReader reader(
      [&readError](char* buffer, size_t size) {
        return hailstone::cli::ReadInput(buffer, size, readError);
      },
      kMaxLineBytes);
  std::string line;
  bool tooLong = false;
  for (uint64_t number = 1; reader.Next(line, tooLong); ++number) {
    if (readError != 0) break;  // a line cut short by a failed read is no pair to answer
    if (tooLong) {
      Complain("line " + std::to_string(number) + ": longer than " + std::to_string(kMaxLineBytes) +
               " bytes: " + Quote(line));
      status = kFailed;
      continue;
    }
    const hailstone::cli::PairLine pair = hailstone::cli::ParsePairLine(line);
    if (pair.kind == hailstone::cli::LineKind::kBlank) continue;
    if (pair.kind == hailstone::cli::LineKind::kMalformed) {
      Complain("line " + std::to_string(number) + ": expected two integer bounds, got " +
               Quote(pair.text));
      status = kFailed;
      continue;
    }
    progress.Restart();
    const hailstone::RangeResult result = hailstone::SearchRange(pair.i, pair.j, options);
    const std::string answer = std::to_string(pair.i) + ' ' + std::to_string(pair.j) + ' ' +
                               std::to_string(result.largest) + '\n';
    if (!out.Write(answer) || (interactive && !out.Flush())) return kFailed;
  }
  if (readError != 0) {
    Complain(std::string("cannot read input: ") + std::strerror(readError));
    status = kFailed;
  }
  if (!out.Flush()) return kFailed;
  return status;
}

int RunOnce(std::string_view lowText, std::string_view highText,
            const hailstone::SearchOptions& base) {
  for (std::string_view text : {lowText, highText}) {
    int32_t ignored = 0;
    if (!hailstone::TryParseBound(text, ignored)) {
      Complain(Quote(text) + " is not a valid integer bound");
      return kUsage;
    }
  }
  ProgressLine progress;
  hailstone::SearchOptions options = base;
  options.progress = [&](uint64_t done, uint64_t total) { progress.Update(done, total); };
  const std::string line = hailstone::SearchCommand(lowText, highText, options);
  progress.Restart();  // clears the progress line before the answer

  Output out;
  if (!out.Write(line) || !out.Write("\n") || !out.Flush()) return kFailed;
  return kOk;
}

// Help and version go through the same checked output as answers, so a
// full disk is reported there too.
int Show(std::string_view text) {
  Output out;
  return out.Write(text) && out.Flush() ? kOk : kFailed;
}

int Run(int argc, char** argv) {
  hailstone::SearchOptions options;
  std::vector<std::string_view> bounds;
  bool optionsEnded = false;
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    if (optionsEnded || !arg.starts_with("--")) {
      // "-5" and "-$10" are bounds, not options.
      if (!optionsEnded && (arg == "-h")) return Show(kUsageText);
      bounds.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help") {
      return Show(kUsageText);
    } else if (arg == "--version") {
      return Show(std::string(kName) + " " + HAILSTONE_VERSION + "\n");
    } else if (arg == "--threads" || arg.starts_with("--threads=")) {
      std::string_view value;
      if (arg == "--threads") {
        if (k + 1 >= argc) {
          Complain("--threads needs a number");
          return kUsage;
        }
        value = argv[++k];
      } else {
        value = arg.substr(std::strlen("--threads="));
      }
      if (!ParseThreads(value, options.threads)) {
        Complain("--threads takes a whole number from 1 to " + std::to_string(kMaxThreads) +
                 ", not " + Quote(value));
        return kUsage;
      }
    } else {
      Complain("unknown option " + Quote(arg) + " (see --help)");
      return kUsage;
    }
  }

  if (bounds.empty()) return RunFilter(options);
  if (bounds.size() != 2) {
    Complain(
        "expected two bounds, LOW and HIGH, or none to read pairs from standard input"
        " (see --help)");
    return kUsage;
  }
  return RunOnce(bounds[0], bounds[1], options);
}

}  // namespace

int main(int argc, char** argv) {
  hailstone::cli::PrepareStandardStreams();
  try {
    hailstone::cli::Arguments args(argc, argv);
    return Run(args.Count(), args.Values());
  } catch (const std::exception& e) {
    Complain(std::string("internal error: ") + e.what());
  } catch (...) {
    Complain("internal error");
  }
  return kFailed;
}
