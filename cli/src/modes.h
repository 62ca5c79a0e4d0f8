// The runners of hailstone-cli's modes, one file each: each reads its own
// operands, refuses them with status 2, and otherwise does the work.
#pragma once

#include "command_line.h"
#include "hailstone/search_command.h"

namespace hailstone::cli {

int RunSearch(const Invocation& call);    // mode_search.cpp: LOW HIGH, or the filter
int RunFilter(const SearchOptions& base);  // mode_filter.cpp: "i j" lines from stdin
int RunLength(const Invocation& call);    // mode_length.cpp
int RunSequence(const Invocation& call);  // mode_sequence.cpp
int RunWide(const Invocation& call);      // mode_wide.cpp: --wide and --records
int RunMerge(const Invocation& call);     // mode_merge.cpp

}  // namespace hailstone::cli
