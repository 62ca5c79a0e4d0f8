#include "command_line.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <string_view>
#include <utility>

#include "hailstone/decimal.h"
#include "modes.h"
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
    "       hailstone-cli --path-records [--threads N] [--shard K/M] LOW HIGH\n"
    "       hailstone-cli --glide-records [--threads N] [--shard K/M] LOW HIGH\n"
    "       hailstone-cli --verify [--threads N] [--shard K/M] LOW HIGH\n"
    "       hailstone-cli --merge [FILE...]\n"
    "       hailstone-cli --check-shard [--step-limit STEPS] K/M FILE [MODE LOW HIGH]\n"
    "       hailstone-cli --check ARGUMENT...\n"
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
    "records are counted within the range, so --records 1000 2000 starts with\n"
    "1000. --path-records and --glide-records take the same bounds (LOW >= 2\n"
    "for glides); --verify takes 1 <= LOW <= HIGH <= 2^128-1 and prints one line.\n"
    "These three take --step-limit STEPS (default 10^6): an N still followed\n"
    "after that many steps is named, with status 1. --verify names the lowest\n"
    "100 such N, one line each, and counts the rest; the record searches name\n"
    "the first they meet and give no records.\n"
    "--shard K/M searches only the K-th of M parts (0 <= K < M) and\n"
    "prints one line for --merge, which joins the lines of every part (from the\n"
    "files, or standard input) into the answer of the whole range.\n"
    "--check-shard K/M FILE checks that FILE holds one sound line of part K of\n"
    "M, as a scheduler needs before it keeps a part: status 0, else 2 and why.\n"
    "With MODE LOW HIGH (wide, records, path-records, glide-records or verify)\n"
    "it must be of that search, at --step-limit STEPS or the default.\n";

constexpr const char* kFooter =
    "  --                end of options; later arguments are operands\n"
    "\n"
    "Exit status: 0 on success, 1 if a line of input was malformed, output\n"
    "failed or an N was left undecided at the step limit, 2 for a bad argument\n"
    "or a bad set of shard lines.\n";

// The usage and the words above stand in for CLI11's own usage line; the
// option list below them is CLI11's.
class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter() { column_width(20); }
  std::string make_description(const CLI::App*) const override { return ""; }
  std::string make_usage(const CLI::App*, std::string) const override { return kUsage; }
  std::string make_option_name(const CLI::Option* option, bool positional) const override {
    // -h is read with the operands (see Operands), so CLI11 knows --help only.
    return option->get_name() == "--help" ? "-h,--help"
                                          : CLI::Formatter::make_option_name(option, positional);
  }
  std::string make_option_opts(const CLI::Option* option) const override {
    return option->get_type_size() > 0 && !option->get_type_name().empty()
               ? ' ' + option->get_type_name()
               : "";
  }
};

std::string SeeHelp(std::string message) { return message + " (see --help)"; }

// A value taken by an option, and the refusal of the first one that is bad:
// every value given is read, not only the one that counts. The refusal is
// kept, not thrown, since --help and --version go before it.
struct ValueOption {
  ValueOption(std::string name_, std::string type_, std::string needs_,
              bool (*reads_)(const std::string&), std::string takes_)
      : name(std::move(name_)),
        type(std::move(type_)),
        needs(std::move(needs_)),
        reads(reads_),
        takes(std::move(takes_)) {}

  std::string name;
  std::string type;   // what --help shows after the name
  std::string needs;  // what a refusal says is missing
  bool (*reads)(const std::string& text);
  std::string takes;  // what a refusal says the option takes
  CLI::Option* option = nullptr;
  std::string last;     // the value that counts
  std::string refusal;  // empty while every value read well

  void Read(const std::string& text) {
    if (refusal.empty() && !reads(text)) refusal = name + ' ' + takes + ", not " + Quote(text);
  }
};

bool ReadsShard(const std::string& text) {
  uint64_t part = 0, count = 0;
  return ParsePartOfCount(text, part, count);
}

bool ReadsThreads(const std::string& text) {
  uint64_t ignored = 0;
  return TryParseDecimalIn(text, 1, kMaxThreads, ignored);
}

bool ReadsStepLimit(const std::string& text) {
  uint64_t ignored = 0;
  return TryParseDecimalIn(text, 1, kMaxStepLimit, ignored);
}

struct Parser {
  CLI::App app{"", "hailstone-cli"};
  std::vector<std::pair<const ModeSpec*, CLI::Option*>> modes;
  ValueOption shard{"--shard", "K/M", "K/M", ReadsShard,
                    std::string("takes K/M, ") + kPartOfCountNeeds};
  ValueOption threads{"--threads", "N", "a number", ReadsThreads,
                      "takes a whole number from 1 to " + std::to_string(kMaxThreads)};
  ValueOption stepLimit{"--step-limit", "STEPS", "a number", ReadsStepLimit,
                        "takes a whole number from 1 to " + std::to_string(kMaxStepLimit)};
  CLI::Option* check = nullptr;
  CLI::Option* help = nullptr;
  CLI::Option* version = nullptr;

  Parser() {
    app.formatter(std::make_shared<HelpFormatter>());
    app.footer(kFooter);
    app.set_help_flag();
    // What CLI11 does not know comes back in order: the operands, and
    // unknown options to refuse (see ParseCommandLine).
    app.allow_extras();
    // The modes head the list, and each excludes every other.
    for (const ModeSpec& mode : Modes()) {
      if (!mode.flag) continue;
      CLI::Option* flag = app.add_flag(mode.flag)->description(mode.summary)->group("Modes");
      for (const auto& [earlier, option] : modes) flag->excludes(option);
      modes.emplace_back(&mode, flag);
    }
    Define(shard, "search part K of M only and print its line for --merge");
    Define(threads, "use N threads (default: every hardware thread)");
    Define(stepLimit, "name an N still followed after STEPS steps (default: 1000000)");
    check = app.add_flag("--check")->description(
        "only check the rest: status 0 if it would run, else 2 and the message");
    help = app.add_flag("--help")->description("show this help and exit");
    version = app.add_flag("--version")->description("show the version and exit");
  }

  void Define(ValueOption& value, const std::string& what) {
    value.option = app.add_option(value.name, value.last, what)
                       ->type_name(value.type)
                       ->group("Options")
                       ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
                       ->each([&value](const std::string& text) { value.Read(text); });
  }

  // CLI11 reads "--wide=0" as no --wide, and "--threads=" as "--threads"
  // with the next word for its value: a flag has no value, and "--NAME="
  // holds NAME's, even an empty one. Nothing else is read here.
  std::string CheckAssignment(std::string_view arg) {
    const size_t equals = arg.find('=');
    if (!arg.starts_with("--") || equals == std::string_view::npos) return "";
    const CLI::Option* option = app.get_option_no_throw(std::string(arg.substr(0, equals)));
    if (option == nullptr) return "";
    if (option->get_items_expected_max() == 0) return SeeHelp("unknown option " + Quote(arg));
    for (ValueOption* value : {&threads, &shard, &stepLimit}) {
      if (value->option == option && equals + 1 == arg.size()) {
        value->Read("");
        return value->refusal;
      }
    }
    return "";
  }

  // An option named last, without the value it needs.
  std::string Needs(std::string_view word) const {
    for (const ValueOption* value : {&threads, &shard, &stepLimit}) {
      if (word == value->name) return value->name + " needs " + value->needs;
    }
    return "";
  }
};

Invocation Refuse(std::string message) {
  Invocation refused;
  refused.error = std::move(message);
  return refused;
}

}  // namespace

Invocation ParseCommandLine(int argc, char** argv) {
  Parser p;
  for (int k = 1; k < argc && std::string_view(argv[k]) != "--"; ++k) {
    std::string refusal = p.CheckAssignment(argv[k]);
    if (!refusal.empty()) return Refuse(refusal);
  }
  // Each refusal waits for the words before it to be read, so that the first
  // unknown option is the one named, and then for --help and --version.
  std::string missingValue;
  bool modesClash = false;
  try {
    p.app.parse(argc, argv);
  } catch (const CLI::ArgumentMismatch& e) {
    // Only the last word can lack its value.
    missingValue = p.Needs(argv[argc - 1]);
    if (missingValue.empty()) missingValue = SeeHelp(e.what());
  } catch (const CLI::ExcludesError&) {
    modesClash = true;  // only modes exclude anything
  } catch (const CLI::ParseError& e) {
    return Refuse(SeeHelp(e.what()));
  }

  Invocation result;
  result.mode = &Modes()[0];
  for (const auto& [mode, option] : p.modes) {
    if (option->count() > 0) result.mode = mode;
  }
  result.check = p.check->count() > 0;
  result.help = p.help->count() > 0;
  result.version = p.version->count() > 0;

  // Words CLI11 did not take: before "--", a word that starts with "--" is an
  // unknown option and -h asks for help; every other word is an operand, so
  // "-5", "-x1F" and "$1F" stay bounds, as they always were.
  bool optionsEnded = false;
  for (std::string& word : p.app.remaining()) {
    if (!optionsEnded && word == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && word.starts_with("--")) {
      return Refuse(SeeHelp("unknown option " + Quote(word)));
    } else if (!optionsEnded && word == "-h") {
      result.help = true;
    } else {
      result.operands.push_back(std::move(word));
    }
  }
  if (!missingValue.empty()) return Refuse(missingValue);
  if (result.help || result.version) return result;

  if (!p.threads.refusal.empty()) return Refuse(p.threads.refusal);
  if (p.threads.option->count() > 0) {
    uint64_t threads = 0;
    TryParseDecimalIn(p.threads.last, 1, kMaxThreads, threads);  // read well above
    result.threads = static_cast<unsigned>(threads);
  }
  if (modesClash) {
    std::vector<std::string> given;
    for (const auto& [mode, option] : p.modes) {
      if (option->count() > 0) given.push_back(mode->flag);
    }
    return Refuse(SeeHelp(given.at(0) + " and " + given.at(1) + " cannot be used together"));
  }
  if (p.shard.option->count() > 0) {
    if (!result.mode->shards) {
      std::string modes;
      for (const ModeSpec& mode : Modes()) {
        if (mode.shards) modes += std::string(modes.empty() ? "" : " or ") + mode.flag;
      }
      return Refuse(SeeHelp("--shard needs " + modes));
    }
    if (!p.shard.refusal.empty()) return Refuse(p.shard.refusal);
    // A part says what is searched: two different parts are no request.
    const std::vector<std::string>& given = p.shard.option->results();
    for (const std::string& text : given) {
      uint64_t part = 0, count = 0;
      ParsePartOfCount(text, part, count);  // read well above
      if (result.sharded && (part != result.part || count != result.count)) {
        return Refuse(SeeHelp("--shard " + Quote(given.front()) + " and --shard " + Quote(text) +
                              " cannot be used together"));
      }
      result.part = part;
      result.count = count;
      result.sharded = true;
    }
  }
  if (p.stepLimit.option->count() > 0) {
    if (!result.mode->limits) {
      std::string modes;
      for (const ModeSpec& mode : Modes()) {
        if (mode.limits) modes += std::string(modes.empty() ? "" : ", ") + mode.flag;
      }
      const size_t last = modes.rfind(", ");
      if (last != std::string::npos) modes.replace(last, 2, " or ");
      return Refuse(SeeHelp("--step-limit needs " + modes));
    }
    if (!p.stepLimit.refusal.empty()) return Refuse(p.stepLimit.refusal);
    TryParseDecimalIn(p.stepLimit.last, 1, kMaxStepLimit, result.stepLimit);  // read well above
  }
  if (!result.mode->takes(result.operands.size())) {
    const ModeSpec& mode = *result.mode;
    return Refuse(SeeHelp(mode.flag ? std::string(mode.flag) + ' ' + mode.needs : mode.needs));
  }
  return result;
}

std::string HelpText() { return Parser().app.help(); }

bool ParsePartOfCount(std::string_view text, uint64_t& part, uint64_t& count) {
  const size_t slash = text.find('/');
  return slash != std::string_view::npos && TryParseDecimal64(text.substr(0, slash), part) &&
         TryParseDecimal64(text.substr(slash + 1), count) && part < count;
}

}  // namespace hailstone::cli
