// Which picture is asked for, from the words a person types: a view's name
// and its operands, as on the command line and in the window's fields.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hailstone/wide.h"

namespace hailstone::explore {

// The views, in the order the window shows them; one row each in kViews.
enum class View { kFlight, kShape, kHistogram, kPeaks, kRecords };

struct ViewInfo {
  View view;
  const char* name;      // as typed: flight, shape, ...
  const char* title;     // the window's tab
  const char* operands;  // for usage lines
  const char* about;     // one line for --help and screen readers
};
std::span<const ViewInfo> Views();
const ViewInfo& Info(View view);

struct Request {
  View view = View::kFlight;
  std::vector<wide::BigInt> ns;  // flight
  uint64_t lo = 0;               // the others
  uint64_t hi = 0;
  bool linear = false;     // flight: a linear value axis instead of log
  bool glides = false;     // histogram: of glides instead of cycle lengths
  bool logCounts = false;  // histogram: a log count axis
};

// words: the view's name, then its flags and operands. Throws InputError
// with a message that names the word at fault.
Request ParseRequest(std::span<const std::string> words);

// A decimal bound 1..2^64-1, nothing but digits; `what` names it in errors.
uint64_t ParseBound(std::string_view text, std::string_view what);
// A decimal N >= 1 of any size (up to 100000 digits).
wide::BigInt ParseN(std::string_view text);

// The words that ask for the request again, for captions; with brief, N of
// more than 24 digits are cut to their first ten and their length.
std::string OperandText(const Request& request, bool brief = false);
// An N's digits as a caption shows them: whole up to 24, else cut.
std::string BriefNumber(const std::string& digits);

}  // namespace hailstone::explore
