// One line of the judge filter's input: two bounds "i j", or nothing.
#pragma once

#include <cstdint>
#include <string>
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

// Why a bound text was refused, as a message that starts with the quoted
// text. A whole number that only misses the 32-bit range says so, and a
// positive one points to --wide, so nobody takes it for a typing mistake.
std::string BoundRefusal(std::string_view text);

// Why a malformed line was refused, without its line number.
std::string MalformedLineReason(std::string_view text);

}  // namespace hailstone::cli
