// Differential fuzz target: the engine's bound parser and the plain model
// must agree on validity and value for every byte string.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "bound_model.h"
#include "hailstone/bound.h"

namespace {

// Checks two parsers of bound texts against each other under libFuzzer. Before the first input,
// the start-up hook runs the example table through the model and aborts on a wrong answer, so a
// broken model cannot pass as a reference. After that, each input goes to both parsers, and a
// mismatch is printed to stderr and ends in abort, which the fuzzer records as a crash. No state
// carries over from one input to the next.
struct Example {
  std::string_view text;
  // Empty means the text must be refused, which keeps a refusal apart from a real 0: "-0" expects
  // 0, "-" expects empty.
  std::optional<int32_t> value;
};

using std::literals::string_view_literals::operator""sv;

// The documented examples; the model has to get them right before its
// agreement with the engine means anything.
const Example kExamples[] = {
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"42", 42},
    {"   42", 42},
    {"42 ", std::nullopt},
    {"+42", 42},
    {"-42", -42},
    {"  -42", -42},
    {"- 42", std::nullopt},
    {"--42", std::nullopt},
    {"007", 7},
    {"-0", 0},
    {"1.5", std::nullopt},
    {"1e3", std::nullopt},
    {"1,000", std::nullopt},
    {"12abc", std::nullopt},
    {"10h", std::nullopt},
    {"$10", 16},
    {"x10", 16},
    {"X10", 16},
    {"0x10", 16},
    {"0X10", 16},
    {"+$10", 16},
    {"$1f", 31},
    {"$1F", 31},
    {"-$10", -16},
    {"-x10", -16},
    {"-0x10", -16},
    {"$", std::nullopt},
    {"x", std::nullopt},
    {"0x", std::nullopt},
    {"-", std::nullopt},
    {"+", std::nullopt},
    {"00x10", std::nullopt},
    {"0$10", std::nullopt},
    {"$-10", std::nullopt},
    {"$ 10", std::nullopt},
    {"2147483647", 2147483647},
    {"2147483648", std::nullopt},
    {"-2147483648", INT32_MIN},
    {"-2147483649", std::nullopt},
    {"$7FFFFFFF", 2147483647},
    {"$80000000", INT32_MIN},
    {"$FFFFFFFF", -1},
    {"-$FFFFFFFF", 1},
    {"$100000000", std::nullopt},
    {"$000000001", 1},
    {"\t42", std::nullopt},
    {"-$80000000", INT32_MIN},
    {"4\0"sv
     "2",
     std::nullopt},
};

// The backslash is escaped as well, so one in the input prints as \x5c and cannot be mistaken for
// the start of an escape.
std::string Show(std::string_view text) {
  std::string out;
  // Unsigned, since a negative char would be sign-extended and %02x would print more than two
  // digits.
  for (unsigned char c : text) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", c);
    out += (c >= 0x20 && c < 0x7f && c != '\\') ? std::string(1, static_cast<char>(c)) : hex;
  }
  return out;
}

std::string ShowValue(std::optional<int32_t> value) {
  return value ? std::to_string(*value) : "invalid";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const Example& e : kExamples) {
    const std::optional<int32_t> got = hailstone::fuzz::ModelParseBound(e.text);
    if (got != e.value) {
      std::fprintf(stderr, "model gives %s for \"%s\", expected %s\n", ShowValue(got).c_str(),
                   Show(e.text).c_str(), ShowValue(e.value).c_str());
      std::abort();
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built from pointer and size because the data has no terminator and may hold NUL bytes.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<int32_t> expected = hailstone::fuzz::ModelParseBound(text);

  // Not 0, so that a parser which clears its output on failure is caught too.
  constexpr int32_t kUntouched = 0x5eed;
  int32_t value = kUntouched;
  const bool valid = hailstone::TryParseBound(text, value);
  const std::optional<int32_t> got = valid ? std::optional<int32_t>(value) : std::nullopt;
  // An invalid text leaves the caller's variable alone, and ParseBound is 0
  // exactly where the text is invalid or denotes 0.
  const bool untouched = valid || value == kUntouched;
  const bool parseAgrees = hailstone::ParseBound(text) == expected.value_or(0);
  // Comparing the optionals covers validity as well as value: if the engine took "0x" as 0,
  // ParseBound would still agree, but 0 differs from empty.
  if (got != expected || !untouched || !parseAgrees) {
    std::fprintf(stderr, "engine gives %s (ParseBound %d) for \"%s\", model %s\n",
                 ShowValue(got).c_str(), hailstone::ParseBound(text), Show(text).c_str(),
                 ShowValue(expected).c_str());
    std::abort();
  }
  return 0;
}
