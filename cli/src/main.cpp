// hailstone-cli: the result line for two bounds, or a filter over lines of
// "i j" pairs in the classic judge format; past 32 bits, cycle lengths of
// any N, wide and records searches, and their shards.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "hailstone/bound.h"
#include "hailstone/cycle.h"
#include "hailstone/search_command.h"
#include "hailstone/shard.h"
#include "hailstone/wide.h"
#include "line_reader.h"
#include "open_file.h"
#include "pair_line.h"
#include "quote.h"
#include "terminal.h"

namespace {

using hailstone::cli::IsTerminal;
using hailstone::cli::Quote;

constexpr const char* kName = "hailstone-cli";
// A line of two bounds is short; anything longer is read past, not kept.
constexpr size_t kMaxLineBytes = size_t{1} << 20;

enum ExitStatus { kOk = 0, kFailed = 1, kUsage = 2 };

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

using hailstone::wide::BigInt;

// Decimal N of any size: one optional sign, then digits, nothing else.
// Leading zeros are dropped here: the multiprecision reader would take
// "017" for octal.
bool ParseBigInt(std::string_view text, BigInt& value) {
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  const size_t start = std::min(text.find_first_not_of('0'), text.size() - 1);
  value = BigInt(std::string(text.substr(start)));
  if (negative) value = -value;
  return true;
}

int RunLength(const std::vector<std::string_view>& texts) {
  std::vector<BigInt> numbers(texts.size());
  for (size_t k = 0; k < texts.size(); ++k) {
    if (!ParseBigInt(texts[k], numbers[k])) {
      Complain(Quote(texts[k]) + " is not a decimal integer");
      return kUsage;
    }
  }
  Output out;
  for (const BigInt& n : numbers) {
    if (!out.Write(n.str() + ' ' + std::to_string(hailstone::wide::CycleLength(n)) + '\n')) {
      return kFailed;
    }
  }
  return out.Flush() ? kOk : kFailed;
}

int RunSequence(std::string_view text) {
  BigInt n;
  if (!ParseBigInt(text, n)) {
    Complain(Quote(text) + " is not a decimal integer");
    return kUsage;
  }
  Output out;
  bool ok = true;
  hailstone::wide::ForEachValue(n, [&](const BigInt& value) {
    ok = out.Write(value.str() + '\n');
    return ok;
  });
  return ok && out.Flush() ? kOk : kFailed;
}

// A wide bound: decimal digits only, from 1 to 2^64 - 1.
bool ParseWideBound(std::string_view text, uint64_t& value) {
  uint64_t result = 0;
  if (!hailstone::TryParseDecimal64(text, result) || result < 1) return false;
  value = result;
  return true;
}

int RunWide(const hailstone::cli::Invocation& call) {
  hailstone::shard::Span whole;
  for (auto [text, bound] :
       {std::pair{call.operands[0], &whole.first}, std::pair{call.operands[1], &whole.last}}) {
    if (!ParseWideBound(text, *bound)) {
      Complain(Quote(text) + " is not a whole number from 1 to 18446744073709551615");
      return kUsage;
    }
  }
  if (whole.first > whole.last) {
    Complain("LOW " + std::to_string(whole.first) + " is greater than HIGH " +
             std::to_string(whole.last) + "; a wide search needs LOW <= HIGH");
    return kUsage;
  }
  // Every part holds at least one N, so a part's line always has an answer.
  if (call.sharded && call.count - 1 > whole.last - whole.first) {
    Complain("--shard " + std::to_string(call.part) + '/' + std::to_string(call.count) +
             ": more parts than the " + std::to_string(whole.last - whole.first + 1) + " N from " +
             std::to_string(whole.first) + " to " + std::to_string(whole.last));
    return kUsage;
  }

  const bool wide = call.mode == hailstone::cli::Mode::kWide;
  ProgressLine progress;
  hailstone::wide::WideOptions options;
  options.threads = call.threads;
  options.progress = [&](uint64_t done, uint64_t total) { progress.Update(done, total); };
  std::string text;
  if (call.sharded) {
    const auto kind = wide ? hailstone::shard::Kind::kWide : hailstone::shard::Kind::kRecords;
    text = FormatShard(SearchShard(kind, whole, call.part, call.count, options)) + '\n';
  } else if (wide) {
    text =
        FormatWideLine(whole, hailstone::wide::WideSearch(whole.first, whole.last, options)) + '\n';
  } else {
    text =
        hailstone::shard::FormatRecords(hailstone::wide::Records(whole.first, whole.last, options));
  }
  progress.Restart();  // clears the progress line before the answer

  Output out;
  return out.Write(text) && out.Flush() ? kOk : kFailed;
}

// Reads every line of one merge input into lines; false, with the reason
// told, if the input cannot be read whole.
bool ReadShardLines(std::FILE* file, const std::string& name,
                    std::vector<hailstone::shard::SourceLine>& lines) {
  int readError = 0;
  hailstone::cli::LineReader reader(
      [&](char* buffer, size_t size) {
        const size_t got = std::fread(buffer, 1, size, file);
        if (got == 0 && std::ferror(file) != 0 && readError == 0) readError = errno;
        return got;
      },
      kMaxLineBytes);
  std::string line;
  bool tooLong = false;
  for (uint64_t number = 1; reader.Next(line, tooLong); ++number) {
    if (readError != 0) break;
    const std::string where = name + ':' + std::to_string(number);
    if (tooLong) {
      Complain(where + ": longer than " + std::to_string(kMaxLineBytes) + " bytes");
      return false;
    }
    lines.push_back({where, line});
  }
  if (std::ferror(file) != 0) {
    Complain("cannot read " + name + ": " + std::strerror(readError));
    return false;
  }
  return true;
}

int RunMerge(const std::vector<std::string_view>& files) {
  std::vector<hailstone::shard::SourceLine> lines;
  if (files.empty()) {
    if (!ReadShardLines(stdin, "stdin", lines)) return kUsage;
  }
  for (std::string_view path : files) {
    if (path == "-") {
      if (!ReadShardLines(stdin, "stdin", lines)) return kUsage;
      continue;
    }
    const std::string name = Quote(path);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(hailstone::cli::OpenForReading(path),
                                                               &std::fclose);
    if (!file) {
      Complain("cannot open " + name + ": " + std::strerror(errno));
      return kUsage;
    }
    if (!ReadShardLines(file.get(), name, lines)) return kUsage;
  }
  const hailstone::shard::MergeOutcome merged = hailstone::shard::Merge(lines);
  if (!merged.ok) {
    for (size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
      end = merged.error.find('\n', start);
      Complain(merged.error.substr(start, end - start));
    }
    return kUsage;
  }
  Output out;
  return out.Write(merged.output) && out.Flush() ? kOk : kFailed;
}

int Run(int argc, char** argv) {
  using hailstone::cli::Mode;
  const hailstone::cli::Invocation call = hailstone::cli::ParseCommandLine(argc, argv);
  if (!call.error.empty()) {
    Complain(call.error);
    return kUsage;
  }
  switch (call.mode) {
    case Mode::kHelp:
      return Show(hailstone::cli::HelpText());
    case Mode::kVersion:
      return Show(std::string(kName) + " " + HAILSTONE_VERSION + "\n");
    case Mode::kLength:
      return RunLength(call.operands);
    case Mode::kSequence:
      return RunSequence(call.operands[0]);
    case Mode::kWide:
    case Mode::kRecords:
      return RunWide(call);
    case Mode::kMerge:
      return RunMerge(call.operands);
    case Mode::kSearch:
      break;
  }
  hailstone::SearchOptions options;
  options.threads = call.threads;
  if (call.operands.empty()) return RunFilter(options);
  return RunOnce(call.operands[0], call.operands[1], options);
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
