// What hailstone-cli was asked to do, read from its arguments.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hailstone::cli {

enum class Mode {
  kSearch,    // two 32-bit bounds, or none for the filter
  kLength,    // --length N...
  kSequence,  // --sequence N
  kWide,      // --wide LOW HIGH
  kRecords,   // --records LOW HIGH
  kMerge,     // --merge [FILE...]
  kHelp,
  kVersion,
};

inline constexpr unsigned kMaxThreads = 1024;

struct Invocation {
  Mode mode = Mode::kSearch;
  unsigned threads = 0;  // 0: every hardware thread
  bool sharded = false;  // --shard K/M given
  uint64_t part = 0;
  uint64_t count = 1;
  // Bounds, N or files, in order; "-5" is one of these, not an option.
  std::vector<std::string_view> operands;
  // Set when the arguments are unusable: a one-line message for status 2.
  std::string error;
};

// argv must outlive the result, whose operands point into it.
Invocation ParseCommandLine(int argc, char** argv);

std::string HelpText();

}  // namespace hailstone::cli
