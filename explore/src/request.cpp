/*
 * Turns typed words into a checked Request and a Request back into words. ParseRequest finds the
 * view's row in kViews, sorts the remaining words into flags and operands, and hands the operands
 * to ParseN or ParseBound. Whatever does not fit is thrown as InputError, so a Request it returns
 * has its operands present and its bounds in order.
 */
#include "request.h"

#include <algorithm>
#include <array>

#include "compute.h"

namespace hailstone::explore {

namespace {

// Info indexes this table by the enum's value, so the rows must stand in the order of View.
constexpr std::array<ViewInfo, 5> kViews = {{
    {View::kFlight, "flight", "Flight", "[--linear] N...",
     "the values of each N against the step, the peak and the first fall below N marked"},
    {View::kShape, "shape", "Shape", "LOW HIGH",
     "cycle length against N as a density map, the delay records drawn over it"},
    {View::kHistogram, "histogram", "Histogram", "[--glides] [--log] LOW HIGH",
     "how many N of the range have each cycle length (or glide)"},
    {View::kPeaks, "peaks", "Peaks", "LOW HIGH",
     "the highest value each N reaches, the path records drawn over it"},
    {View::kRecords, "records", "Records", "LOW HIGH",
     "the delay, path and glide records of the range"},
}};

std::string Quoted(std::string_view text) {
  // The cut keeps a pasted number of thousands of digits from flooding the message.
  constexpr size_t kShown = 40;
  std::string shown(text.substr(0, kShown));
  if (text.size() > kShown) shown += "...";
  return "'" + shown + "'";
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::span<const ViewInfo> Views() { return kViews; }

const ViewInfo& Info(View view) { return kViews[static_cast<size_t>(view)]; }

uint64_t ParseBound(std::string_view text, std::string_view what) {
  if (!AllDigits(text)) {
    throw InputError(std::string(what) + " is not a decimal number: " + Quoted(text));
  }
  uint64_t value = 0;
  for (char c : text) {
    const auto digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, because unsigned overflow would wrap silently. After
    // 1844674407370955161, a digit 5 passes and gives 2^64-1; for a digit 6 the limit drops to
    // 1844674407370955160 and the number is refused.
    if (value > (UINT64_MAX - digit) / 10) {
      throw InputError(std::string(what) + " is past 18446744073709551615: " + Quoted(text));
    }
    value = value * 10 + digit;
  }
  if (value == 0) throw InputError(std::string(what) + " must be at least 1");
  return value;
}

wide::BigInt ParseN(std::string_view text) {
  constexpr size_t kMostDigits = 100000;
  if (!AllDigits(text)) throw InputError("N is not a decimal number: " + Quoted(text));
  // Length is checked before the conversion, so the cost of building the big number stays bounded.
  if (text.size() > kMostDigits) throw InputError("N has more than 100000 digits");
  const wide::BigInt n{std::string(text)};
  if (n < 1) throw InputError("N must be at least 1");
  return n;
}

Request ParseRequest(std::span<const std::string> words) {
  if (words.empty())
    throw InputError("no view named; the views: flight shape histogram peaks records");
  Request request;
  const auto view = std::find_if(kViews.begin(), kViews.end(),
                                 [&](const ViewInfo& v) { return words[0] == v.name; });
  if (view == kViews.end()) {
    throw InputError("unknown view " + Quoted(words[0]) +
                     "; the views: flight shape histogram peaks records");
  }
  request.view = view->view;
  // These views point into the caller's words, which outlive the call, so nothing is copied.
  std::vector<std::string_view> operands;
  for (const std::string& word : words.subspan(1)) {
    // Flags may stand before, between or after the operands. Each counts only with its own view:
    // "flight 27 --log" drops to the dash branch and is refused, as is a negative number such as
    // "-5".
    if (word == "--linear" && request.view == View::kFlight) {
      request.linear = true;
    } else if (word == "--glides" && request.view == View::kHistogram) {
      request.glides = true;
    } else if (word == "--log" && request.view == View::kHistogram) {
      request.logCounts = true;
    } else if (word.starts_with("-")) {
      throw InputError(std::string("the ") + view->name + " view has no option " + Quoted(word));
    } else {
      operands.push_back(word);
    }
  }
  const std::string usage = std::string(view->name) + " " + view->operands;
  if (request.view == View::kFlight) {
    if (operands.empty()) throw InputError("no N to draw; " + usage);
    for (std::string_view word : operands) request.ns.push_back(ParseN(word));
    return request;
  }
  if (operands.size() != 2) throw InputError("two bounds needed; " + usage);
  request.lo = ParseBound(operands[0], "LOW");
  request.hi = ParseBound(operands[1], "HIGH");
  if (request.lo > request.hi) throw InputError("LOW is above HIGH");
  return request;
}

std::string BriefNumber(const std::string& digits) {
  // 24 digits stay whole; 25 become the first ten followed by "... (25 digits)".
  if (digits.size() <= 24) return digits;
  return digits.substr(0, 10) + "... (" + std::to_string(digits.size()) + " digits)";
}

std::string OperandText(const Request& request, bool brief) {
  std::string text;
  auto add = [&](const std::string& word) {
    if (!text.empty()) text += ' ';
    text += word;
  };
  // Flags come first, an order ParseRequest accepts once the view's name is put in front.
  if (request.linear) add("--linear");
  if (request.glides) add("--glides");
  if (request.logCounts) add("--log");
  if (request.view == View::kFlight) {
    for (const wide::BigInt& n : request.ns) add(brief ? BriefNumber(n.str()) : n.str());
  } else {
    add(std::to_string(request.lo));
    add(std::to_string(request.hi));
  }
  return text;
}

}  // namespace hailstone::explore
