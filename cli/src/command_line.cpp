#include "command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>

#include "hailstone/bound.h"
#include "quote.h"

namespace hailstone::cli {
namespace {

constexpr const char* kUsage =
    "Usage: hailstone-cli [--threads N] [--] LOW HIGH\n"
    "       hailstone-cli [--threads N] < PAIRS\n"
    "       hailstone-cli --length N...\n"
    "       hailstone-cli --sequence N\n"
    "       hailstone-cli --wide [--threads N] [--shard K/M] LOW HIGH\n"
    "       hailstone-cli --records [--threads N] [--shard K/M] LOW HIGH\n"
    "       hailstone-cli --merge [FILE...]\n"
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
    "--length and --sequence take decimal N of any size and sign. --wide and\n"
    "--records take decimal bounds with 1 <= LOW <= HIGH <= 18446744073709551615;\n"
    "--shard K/M searches only the K-th of M parts (0 <= K < M) and prints one\n"
    "line for --merge, which joins the lines of every part (from the files, or\n"
    "standard input) into the answer of the whole range.\n";

constexpr const char* kFooter =
    "  --                end of options; later arguments are operands\n"
    "\n"
    "Exit status: 0 on success, 1 if a line of input was malformed or output\n"
    "failed, 2 for a bad argument or a bad set of shard lines.\n";

// The usage and the words above stand in for CLI11's own usage line; the
// option list below them is CLI11's.
class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter() { column_width(20); }
  std::string make_description(const CLI::App*) const override { return ""; }
  std::string make_usage(const CLI::App*, std::string) const override { return kUsage; }
  std::string make_option_opts(const CLI::Option* option) const override {
    return option->get_type_size() > 0 && !option->get_type_name().empty()
               ? ' ' + option->get_type_name()
               : "";
  }
};

struct Values {
  std::string threads;
  std::string shard;
};

struct Options {
  CLI::App app{"", "hailstone-cli"};
  CLI::Option* threads = nullptr;
  CLI::Option* shard = nullptr;
  CLI::Option* help = nullptr;
  CLI::Option* version = nullptr;
  std::vector<std::pair<CLI::Option*, Mode>> modes;
};

void Define(Options& o, Values& values) {
  CLI::App& app = o.app;
  app.formatter(std::make_shared<HelpFormatter>());
  app.footer(kFooter);
  app.set_help_flag();
  const auto mode = [&](const char* name, Mode m, const char* what) {
    o.modes.emplace_back(app.add_flag(name)->description(what), m);
  };
  mode("--length", Mode::kLength, "print \"N L\", the cycle length L of each N");
  mode("--sequence", Mode::kSequence, "print every value from N down to the first <= 1");
  mode("--wide", Mode::kWide, "the search of LOW..HIGH in unsigned 64 bits");
  mode("--records", Mode::kRecords, "print \"N L\" for each N whose L beats every smaller N's");
  mode("--merge", Mode::kMerge, "join shard lines into the answer of the whole range");
  o.shard = app.add_option("--shard", values.shard,
                           "search part K of M only and print its line for --merge")
                ->type_name("K/M");
  o.threads =
      app.add_option("--threads", values.threads, "use N threads (default: every hardware thread)")
          ->type_name("N");
  for (CLI::Option* option : {o.shard, o.threads}) {
    option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  }
  o.help = app.add_flag("-h,--help")->description("show this help and exit");
  o.version = app.add_flag("--version")->description("show the version and exit");
}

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

bool ParseShardOption(std::string_view text, uint64_t& part, uint64_t& count) {
  const size_t slash = text.find('/');
  return slash != std::string_view::npos && hailstone::TryParseDecimal64(text.substr(0, slash), part) &&
         hailstone::TryParseDecimal64(text.substr(slash + 1), count) && part < count;
}

Invocation Refuse(std::string message) {
  Invocation refused;
  refused.error = std::move(message);
  return refused;
}

const char* ModeName(Mode mode) {
  switch (mode) {
    case Mode::kLength:
      return "--length";
    case Mode::kSequence:
      return "--sequence";
    case Mode::kWide:
      return "--wide";
    case Mode::kRecords:
      return "--records";
    case Mode::kMerge:
      return "--merge";
    default:
      return "";
  }
}

}  // namespace

Invocation ParseCommandLine(int argc, char** argv) {
  Values values;
  Options o;
  Define(o, values);

  // CLI11 sees the options only: a word that does not start with "--" is an
  // operand wherever it stands, so "-5" and "-$1F" stay bounds, as they
  // always were, and so does everything after "--".
  Invocation result;
  std::vector<std::string> tokens;
  bool optionsEnded = false;
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    if (optionsEnded || (arg != "-h" && !arg.starts_with("--"))) {
      result.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const size_t equals = arg.find('=');
    const std::string name(arg.substr(0, equals));
    CLI::Option* option = o.app.get_option_no_throw(name);
    const bool takesValue = option == o.threads || option == o.shard;
    if (option == nullptr || (!takesValue && equals != std::string_view::npos)) {
      return Refuse("unknown option " + Quote(arg) + " (see --help)");
    }
    tokens.push_back(name);
    if (!takesValue) continue;
    if (equals != std::string_view::npos) {
      tokens.emplace_back(arg.substr(equals + 1));
    } else if (k + 1 < argc) {
      tokens.emplace_back(argv[++k]);
    } else {
      return Refuse(name + (option == o.threads ? " needs a number" : " needs K/M"));
    }
  }
  std::reverse(tokens.begin(), tokens.end());  // CLI11 takes a vector last word first
  try {
    o.app.parse(tokens);
  } catch (const CLI::ParseError& e) {
    return Refuse(std::string(e.what()) + " (see --help)");
  }

  if (o.help->count() > 0) {
    result.mode = Mode::kHelp;
    return result;
  }
  if (o.version->count() > 0) {
    result.mode = Mode::kVersion;
    return result;
  }
  if (o.threads->count() > 0 && !ParseThreads(values.threads, result.threads)) {
    return Refuse("--threads takes a whole number from 1 to " + std::to_string(kMaxThreads) +
                  ", not " + Quote(values.threads));
  }
  const CLI::Option* chosen = nullptr;
  for (const auto& [option, mode] : o.modes) {
    if (option->count() == 0) continue;
    if (chosen != nullptr) {
      return Refuse(chosen->get_name() + " and " + option->get_name() +
                    " cannot be used together (see --help)");
    }
    chosen = option;
    result.mode = mode;
  }
  if (o.shard->count() > 0) {
    if (result.mode != Mode::kWide && result.mode != Mode::kRecords) {
      return Refuse("--shard needs --wide or --records (see --help)");
    }
    if (!ParseShardOption(values.shard, result.part, result.count)) {
      return Refuse("--shard takes K/M, whole numbers with 0 <= K < M, not " + Quote(values.shard));
    }
    result.sharded = true;
  }

  const size_t operands = result.operands.size();
  switch (result.mode) {
    case Mode::kSearch:
      if (operands != 0 && operands != 2) {
        return Refuse(
            "expected two bounds, LOW and HIGH, or none to read pairs from standard input"
            " (see --help)");
      }
      break;
    case Mode::kWide:
    case Mode::kRecords:
      if (operands != 2) {
        return Refuse(std::string(ModeName(result.mode)) +
                      " needs two bounds, LOW and HIGH (see --help)");
      }
      break;
    case Mode::kLength:
      if (operands == 0) return Refuse("--length needs at least one N (see --help)");
      break;
    case Mode::kSequence:
      if (operands != 1) return Refuse("--sequence needs exactly one N (see --help)");
      break;
    default:
      break;
  }
  return result;
}

std::string HelpText() {
  Values values;
  Options o;
  Define(o, values);
  return o.app.help();
}

}  // namespace hailstone::cli
