// One line of the judge filter's input: two bounds "i j", or nothing.
#pragma once

#include <cstdint>
#include <string_view>

namespace hailstone::cli {

enum class LineKind { kBlank, kPair, kMalformed };

struct PairLine {
  LineKind kind = LineKind::kBlank;
  int32_t i = 0;  // set for kPair only
  int32_t j = 0;
  std::string_view text;  // the line without a carriage return before its end
};

// Words are separated by spaces and tabs; a line of blanks is skipped, and a
// '\r' at the end (a file from Windows) is ignored. Anything other than
// exactly two valid bounds is malformed.
PairLine ParsePairLine(std::string_view line);

}  // namespace hailstone::cli
