// hailstone-cli: the result line for two bounds, or a filter over lines of
// "i j" pairs in the classic judge format.
#include <signal.h>
#include <unistd.h>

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

namespace {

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

// Shows a piece of outside input in a message without letting control
// characters, invalid UTF-8 or sheer length through to the terminal.
std::string Quote(std::string_view text) {
  constexpr size_t kShown = 60;
  std::string out = "'";
  for (size_t i = 0; i < text.size() && i < kShown; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f && c != '\\' && c != '\'') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    }
  }
  if (text.size() > kShown) out += "...";
  out += "'";
  return out;
}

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
    if (errno != EPIPE) Complain(std::string("cannot write output: ") + std::strerror(errno));
    return false;
  }
  bool failed_ = false;
};

// Shows how far a search has got, on a terminal only and only once it has
// run long enough for a person to wonder.
class ProgressLine {
 public:
  ProgressLine() : enabled_(isatty(STDERR_FILENO) == 1), start_(Clock::now()) {}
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
    std::fprintf(stderr, "\r%s: %5.1f%% of %llu N", kName, 100.0 * static_cast<double>(done) /
                 static_cast<double>(total), static_cast<unsigned long long>(total));
    std::fflush(stderr);
  }

 private:
  using Clock = std::chrono::steady_clock;
  void Clear() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
  }
  bool enabled_;
  bool shown_ = false;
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

// Reads standard input a line at a time, without keeping more of an
// overlong line than the limit.
class LineReader {
 public:
  // False at the end of input. tooLong marks a line cut at the limit.
  bool Next(std::string& line, bool& tooLong) {
    line.clear();
    tooLong = false;
    bool any = false;
    for (;;) {
      if (pos_ == end_) {
        const size_t got = std::fread(buffer_, 1, sizeof buffer_, stdin);
        if (got == 0) return any;
        pos_ = 0;
        end_ = got;
      }
      any = true;
      const char* start = buffer_ + pos_;
      const void* nl = std::memchr(start, '\n', end_ - pos_);
      const size_t take =
          nl ? static_cast<size_t>(static_cast<const char*>(nl) - start) : end_ - pos_;
      if (!tooLong) {
        if (line.size() + take > kMaxLineBytes) {
          tooLong = true;
          line.append(start, kMaxLineBytes - line.size());
        } else {
          line.append(start, take);
        }
      }
      pos_ += take;
      if (nl) {
        ++pos_;
        return true;
      }
    }
  }

  bool Failed() const { return std::ferror(stdin) != 0; }

 private:
  char buffer_[1 << 16];
  size_t pos_ = 0;
  size_t end_ = 0;
};

std::vector<std::string_view> SplitBlanks(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

int RunFilter(const hailstone::SearchOptions& base) {
  Output out;
  ProgressLine progress;
  hailstone::SearchOptions options = base;
  options.progress = [&](uint64_t done, uint64_t total) { progress.Update(done, total); };
  // Someone typing pairs wants each answer at once; a pipe can wait.
  const bool interactive = isatty(STDIN_FILENO) == 1 || isatty(STDOUT_FILENO) == 1;

  int status = kOk;
  LineReader reader;
  std::string line;
  bool tooLong = false;
  for (uint64_t number = 1; reader.Next(line, tooLong); ++number) {
    if (tooLong) {
      Complain("line " + std::to_string(number) + ": longer than " +
               std::to_string(kMaxLineBytes) + " bytes: " + Quote(line));
      status = kFailed;
      continue;
    }
    std::string_view text = line;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    const std::vector<std::string_view> words = SplitBlanks(text);
    if (words.empty()) continue;

    int32_t i = 0;
    int32_t j = 0;
    if (words.size() != 2 || !hailstone::TryParseBound(words[0], i) ||
        !hailstone::TryParseBound(words[1], j)) {
      Complain("line " + std::to_string(number) + ": expected two integer bounds, got " +
               Quote(text));
      status = kFailed;
      continue;
    }
    progress.Restart();
    const hailstone::RangeResult result = hailstone::SearchRange(i, j, options);
    const std::string answer = std::to_string(i) + ' ' + std::to_string(j) + ' ' +
                               std::to_string(result.largest) + '\n';
    if (!out.Write(answer) || (interactive && !out.Flush())) return kFailed;
  }
  if (reader.Failed()) {
    Complain(std::string("cannot read input: ") + std::strerror(errno));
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

int Run(int argc, char** argv) {
  hailstone::SearchOptions options;
  std::vector<std::string_view> bounds;
  bool optionsEnded = false;
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    if (optionsEnded || !arg.starts_with("--") ) {
      // "-5" and "-$10" are bounds, not options.
      if (!optionsEnded && (arg == "-h")) {
        std::fputs(kUsageText, stdout);
        return std::fflush(stdout) == 0 ? kOk : kFailed;
      }
      bounds.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help") {
      std::fputs(kUsageText, stdout);
      return std::fflush(stdout) == 0 ? kOk : kFailed;
    } else if (arg == "--version") {
      std::printf("%s %s\n", kName, HAILSTONE_VERSION);
      return std::fflush(stdout) == 0 ? kOk : kFailed;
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
    Complain("expected two bounds, LOW and HIGH, or none to read pairs from standard input"
             " (see --help)");
    return kUsage;
  }
  return RunOnce(bounds[0], bounds[1], options);
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away is not an error worth a signal's death; writes
  // see EPIPE and stop quietly instead.
  signal(SIGPIPE, SIG_IGN);
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    Complain(std::string("internal error: ") + e.what());
  } catch (...) {
    Complain("internal error");
  }
  return kFailed;
}
