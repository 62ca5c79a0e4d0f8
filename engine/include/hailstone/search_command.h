// The one thing every front end does: two bound texts in, one result line out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "hailstone/cycle.h"

namespace hailstone {

// "Between <low> and <high> the max cycle length is <largest> for N=<at>",
// without a line break.
std::string FormatResultLine(int32_t low, int32_t high, int32_t largest, int32_t at);

// Parses both texts (invalid counts as 0), searches the range they span and
// formats the line with the bounds in the order given, not sorted.
std::string SearchCommand(std::string_view lowText, std::string_view highText,
                          const SearchOptions& options = {});

}  // namespace hailstone
