// --wide and --records: unsigned 64-bit bounds, whole or one shard.
#include <string>
#include <utility>

#include "hailstone/bound.h"
#include "hailstone/shard.h"
#include "hailstone/wide.h"
#include "modes.h"
#include "output.h"
#include "progress_line.h"
#include "quote.h"

namespace hailstone::cli {
namespace {

// A wide bound: decimal digits only, from 1 to 2^64 - 1.
bool ParseWideBound(std::string_view text, uint64_t& value) {
  uint64_t result = 0;
  if (!TryParseDecimal64(text, result) || result < 1) return false;
  value = result;
  return true;
}

}  // namespace

int RunWide(const Invocation& call) {
  shard::Span whole;
  for (auto [text, bound] :
       {std::pair{call.operands[0], &whole.first}, std::pair{call.operands[1], &whole.last}}) {
    if (!ParseWideBound(text, *bound)) {
      Complain(Quote(text) + " is not a whole number from 1 to 18446744073709551615");
      return kUsage;
    }
  }
  if (whole.first > whole.last) {
    Complain("LOW " + std::to_string(whole.first) + " is greater than HIGH " +
             std::to_string(whole.last) + "; a wide search needs LOW <= HIGH");
    return kUsage;
  }
  // Every part holds at least one N, so a part's line always has an answer.
  if (call.sharded && call.count - 1 > whole.last - whole.first) {
    Complain("--shard " + std::to_string(call.part) + '/' + std::to_string(call.count) +
             ": more parts than the " + std::to_string(whole.last - whole.first + 1) + " N from " +
             std::to_string(whole.first) + " to " + std::to_string(whole.last));
    return kUsage;
  }

  const bool wideSearch = call.mode == Mode::kWide;
  ProgressLine progress;
  wide::WideOptions options;
  options.threads = call.threads;
  options.progress = [&](uint64_t done, uint64_t total) { progress.Update(done, total); };
  std::string text;
  if (call.sharded) {
    const auto kind = wideSearch ? shard::Kind::kWide : shard::Kind::kRecords;
    text = FormatShard(SearchShard(kind, whole, call.part, call.count, options)) + '\n';
  } else if (wideSearch) {
    text = FormatWideLine(whole, wide::WideSearch(whole.first, whole.last, options)) + '\n';
  } else {
    text = shard::FormatRecords(wide::Records(whole.first, whole.last, options));
  }
  progress.Restart();  // clears the progress line before the answer

  Output out;
  return out.Write(text) && out.Flush() ? kOk : kFailed;
}

}  // namespace hailstone::cli
