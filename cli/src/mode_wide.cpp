// --wide and --records: unsigned 64-bit bounds, whole or one shard.
#include <cstdint>
#include <string>

#include "hailstone/decimal.h"
#include "hailstone/shard.h"
#include "hailstone/wide.h"
#include "modes.h"
#include "output.h"
#include "progress_line.h"
#include "quote.h"

namespace hailstone::cli {
namespace {

// Both modes share the bounds, the shard path and the output, and part only in which search runs
// and how its result is formatted. Bounds are checked before the --check return, so a dry run
// reports bad ones too.
int Run(const Invocation& call, shard::Kind kind) {
  shard::Span whole;
  if (!ReadRange(call, 1, whole)) return kUsage;
  if (call.check) return kOk;
  const Bounds64 bounds(whole);

  ProgressLine progress;
  wide::WideOptions options;
  options.threads = call.threads;
  options.progress = [&](uint64_t done, uint64_t total) { progress.Update(done, total); };
  std::string text;
  if (call.sharded) {
    text = FormatShard(SearchShard(kind, whole, call.part, call.count, options)) + '\n';
  } else if (kind == shard::Kind::kWide) {
    text = FormatWideLine(whole, wide::WideSearch(bounds.first, bounds.last, options)) + '\n';
  } else {
    text = shard::FormatRecords(wide::Records(bounds.first, bounds.last, options));
  }
  progress.Restart();  // clears the progress line before the answer

  Output out;
  return out.Write(text) && out.Flush() ? kOk : kFailed;
}

}  // namespace

// Reads LOW and HIGH as unsigned 64-bit numbers from least up, and is shared with the record
// searches. On false the reason has already been told, so a caller just returns kUsage. LOW equal
// to HIGH is a valid range of one N.
bool ReadRange(const Invocation& call, uint64_t least, shard::Span& whole) {
  uint64_t bounds[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    const std::string& text = call.operands[k];
    if (!TryParseDecimalIn(text, least, UINT64_MAX, bounds[k])) {
      Complain(Quote(text) + " is not a whole number from " + std::to_string(least) +
               " to 18446744073709551615");
      return false;
    }
  }
  if (bounds[0] > bounds[1]) {
    Complain("LOW " + std::to_string(bounds[0]) + " is greater than HIGH " +
             std::to_string(bounds[1]) + "; " + ModeName(*call.mode) + " needs LOW <= HIGH");
    return false;
  }
  whole = {bounds[0], bounds[1]};
  return RoomForParts(call, whole);
}

// Needs first <= last, which callers check beforehand. Comparing count - 1 with the size less one
// avoids computing the size itself: for 10 to 12 the right side is 2, so 3 parts pass (2 > 2 is
// false) and 4 are refused. A run that is not sharded always passes.
bool RoomForParts(const Invocation& call, shard::Span whole) {
  // Every part holds at least one N, so a part's line always has an answer.
  if (call.sharded && call.count - 1 > shard::SizeMinusOne(whole)) {
    Complain("--shard " + std::to_string(call.part) + '/' + std::to_string(call.count) +
             ": more parts than the " + shard::Text(shard::SizeMinusOne(whole) + 1) + " N from " +
             shard::Text(whole.first) + " to " + shard::Text(whole.last));
    return false;
  }
  return true;
}

int RunWide(const Invocation& call) { return Run(call, shard::Kind::kWide); }

int RunRecords(const Invocation& call) { return Run(call, shard::Kind::kRecords); }

}  // namespace hailstone::cli
