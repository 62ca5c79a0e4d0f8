// What hailstone-cli was asked to do, read from its arguments.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hailstone::cli {

struct ModeSpec;

inline constexpr unsigned kMaxThreads = 1024;
// Past this a walk that never falls would take hours in multiprecision.
inline constexpr uint64_t kMaxStepLimit = 1000000000;

struct Invocation {
  const ModeSpec* mode = nullptr;  // set whenever error is empty
  bool help = false;
  bool version = false;
  bool check = false;    // --check: read everything, run nothing
  unsigned threads = 0;  // 0: every hardware thread
  bool sharded = false;  // --shard K/M given
  uint64_t part = 0;
  uint64_t count = 1;
  uint64_t stepLimit = 0;  // --step-limit STEPS; 0: not given, the engine's own
  // Bounds, N or files, in order; "-5" is one of these, not an option.
  std::vector<std::string> operands;
  // Set when the arguments are unusable: a one-line message for status 2.
  std::string error;
};

Invocation ParseCommandLine(int argc, char** argv);

std::string HelpText();

// "K/M", part K of M, as --shard and --check-shard take it.
bool ParsePartOfCount(std::string_view text, uint64_t& part, uint64_t& count);
// What such a text must be, for a refusal.
inline constexpr const char* kPartOfCountNeeds =
    "whole numbers with 0 <= K < M <= 18446744073709551615";

}  // namespace hailstone::cli
