// The modes of hailstone-cli. Each has a file of its own with its runner,
// which reads its operands, refuses them with status 2, stops there for
// --check, and otherwise does the work; the table in modes.cpp says how each
// is asked for. A new mode is a new file and a row of that table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>

#include "command_line.h"
#include "hailstone/search_command.h"
#include "hailstone/shard.h"

namespace hailstone::cli {

struct ModeSpec {
  const char* flag;     // "--wide"; null for the search, which needs none
  const char* summary;  // its line in --help
  bool (*takes)(size_t operands);
  const char* needs;  // why the operands are refused when takes says no
  bool shards;        // whether --shard K/M applies
  bool limits;        // whether --step-limit STEPS applies
  int (*run)(const Invocation& call);
};

// In the order of --help; the first is the search, chosen when no flag is.
std::span<const ModeSpec> Modes();

// The mode as its messages name it: its flag, or "the search".
std::string ModeName(const ModeSpec& mode);

// What a Ctrl+C during the call's search adds to how far it got: how to
// run a search that can be split so that stopping costs one part.
std::string StopAdvice(const Invocation& call);

int RunSearch(const Invocation& call);     // mode_search.cpp: LOW HIGH, or the filter
int RunFilter(const SearchOptions& base);  // mode_filter.cpp: "i j" lines from stdin
int RunLength(const Invocation& call);     // mode_length.cpp
int RunSequence(const Invocation& call);   // mode_sequence.cpp
// mode_wide.cpp: LOW and HIGH from least to 2^64 - 1, in order, with room
// for every part of --shard; false, said on standard error, if not.
bool ReadRange(const Invocation& call, uint64_t least, shard::Span& whole);
// Whether whole has an N for every part --shard asks for; false, said on
// standard error, if not.
bool RoomForParts(const Invocation& call, shard::Span whole);
// A range ReadRange read, as the 64-bit searches take it.
struct Bounds64 {
  explicit Bounds64(const shard::Span& whole)
      : first(static_cast<uint64_t>(whole.first)), last(static_cast<uint64_t>(whole.last)) {}
  uint64_t first;
  uint64_t last;
};
int RunWide(const Invocation& call);          // mode_wide.cpp
int RunRecords(const Invocation& call);       // mode_wide.cpp
int RunMerge(const Invocation& call);         // mode_merge.cpp
int RunCheckShard(const Invocation& call);    // mode_check_shard.cpp
int RunPathRecords(const Invocation& call);   // mode_field.cpp
int RunGlideRecords(const Invocation& call);  // mode_field.cpp
int RunVerify(const Invocation& call);        // mode_field.cpp
// mode_merge.cpp: each line of a shard input given to take with its place,
// "NAME:LINE", for messages; false, said on standard error, at a line
// longer than any shard line, if the input cannot be read, or where take
// says false (having said why).
bool ForEachShardLine(std::FILE* file, const std::string& name,
                      const std::function<bool(std::string where, std::string line)>& take);

}  // namespace hailstone::cli
