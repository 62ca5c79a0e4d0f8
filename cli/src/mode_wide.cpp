// --wide and --records: unsigned 64-bit bounds, whole or one shard.
#include <cstdint>
#include <string>
#include <utility>

#include "hailstone/decimal.h"
#include "hailstone/shard.h"
#include "hailstone/wide.h"
#include "modes.h"
#include "output.h"
#include "progress_line.h"
#include "quote.h"

namespace hailstone::cli {
namespace {

int Run(const Invocation& call, shard::Kind kind) {
  shard::Span whole;
  if (!ReadRange(call, 1, whole)) return kUsage;
  if (call.check) return kOk;

  ProgressLine progress;
  wide::WideOptions options;
  options.threads = call.threads;
  options.progress = [&](uint64_t done, uint64_t total) { progress.Update(done, total); };
  std::string text;
  if (call.sharded) {
    text = FormatShard(SearchShard(kind, whole, call.part, call.count, options)) + '\n';
  } else if (kind == shard::Kind::kWide) {
    text = FormatWideLine(whole, wide::WideSearch(whole.first, whole.last, options)) + '\n';
  } else {
    text = shard::FormatRecords(wide::Records(whole.first, whole.last, options));
  }
  progress.Restart();  // clears the progress line before the answer

  Output out;
  return out.Write(text) && out.Flush() ? kOk : kFailed;
}

}  // namespace

bool ReadRange(const Invocation& call, uint64_t least, shard::Span& whole) {
  for (auto [text, bound] :
       {std::pair{call.operands[0], &whole.first}, std::pair{call.operands[1], &whole.last}}) {
    if (!TryParseDecimalIn(text, least, UINT64_MAX, *bound)) {
      Complain(Quote(text) + " is not a whole number from " + std::to_string(least) +
               " to 18446744073709551615");
      return false;
    }
  }
  if (whole.first > whole.last) {
    Complain("LOW " + std::to_string(whole.first) + " is greater than HIGH " +
             std::to_string(whole.last) + "; " + ModeName(*call.mode) + " needs LOW <= HIGH");
    return false;
  }
  // Every part holds at least one N, so a part's line always has an answer.
  if (call.sharded && call.count - 1 > whole.last - whole.first) {
    Complain("--shard " + std::to_string(call.part) + '/' + std::to_string(call.count) +
             ": more parts than the " + std::to_string(whole.last - whole.first + 1) + " N from " +
             std::to_string(whole.first) + " to " + std::to_string(whole.last));
    return false;
  }
  return true;
}

int RunWide(const Invocation& call) { return Run(call, shard::Kind::kWide); }

int RunRecords(const Invocation& call) { return Run(call, shard::Kind::kRecords); }

}  // namespace hailstone::cli
