// --path-records, --glide-records (unsigned 64-bit bounds, whole or one
// shard) and --verify (bounds up to 2^128 - 1, or 2^64 - 1 for one shard).
#include <cstdint>
#include <string>

#include "big_decimal.h"
#include "hailstone/field.h"
#include "hailstone/shard.h"
#include "modes.h"
#include "output.h"
#include "progress_line.h"
#include "quote.h"

namespace hailstone::cli {
namespace {

int RunRecordKind(const Invocation& call, shard::Kind kind, uint64_t least) {
  shard::Span whole;
  if (!ReadRange(call, least, whole)) return kUsage;
  if (call.check) return kOk;

  ProgressLine progress;
  wide::WideOptions options;
  options.threads = call.threads;
  options.progress = [&](uint64_t done, uint64_t total) { progress.Update(done, total); };
  wide::FieldOptions field;
  field.threads = call.threads;
  field.progress = options.progress;
  std::string text;
  try {
    if (call.sharded) {
      text = FormatShard(SearchShard(kind, whole, call.part, call.count, options)) + '\n';
    } else if (kind == shard::Kind::kGlide) {
      text = shard::FormatGlideRecords(wide::GlideRecords(whole.first, whole.last, field));
    } else {
      text = shard::FormatPathRecords(wide::PathRecords(whole.first, whole.last, field));
    }
  } catch (const wide::StepLimitReached& e) {
    progress.Restart();
    Complain(std::string(e.what()) + ": a candidate for a person to look at" +
             (kind == shard::Kind::kVerify ? "" : "; no record is given"));
    return kFailed;
  }
  progress.Restart();  // clears the progress line before the answer

  Output out;
  return out.Write(text) && out.Flush() ? kOk : kFailed;
}

}  // namespace

int RunPathRecords(const Invocation& call) { return RunRecordKind(call, shard::Kind::kPath, 1); }

int RunGlideRecords(const Invocation& call) { return RunRecordKind(call, shard::Kind::kGlide, 2); }

int RunVerify(const Invocation& call) {
  static const wide::BigInt kTop = (wide::BigInt(1) << 128) - 1;
  wide::BigInt bounds[2];
  for (int k = 0; k < 2; ++k) {
    const std::string& text = call.operands[k];
    if (text.empty() || text[0] < '0' || text[0] > '9' || !ParseBigInt(text, bounds[k]) ||
        bounds[k] < 1 || bounds[k] > kTop) {
      Complain(Quote(text) +
               " is not a whole number from 1 to 2^128-1 "
               "(340282366920938463463374607431768211455); --verify needs LOW and HIGH there");
      return kUsage;
    }
  }
  if (bounds[0] > bounds[1]) {
    Complain("LOW " + DecimalText(bounds[0]) + " is greater than HIGH " + DecimalText(bounds[1]) +
             "; --verify needs LOW <= HIGH");
    return kUsage;
  }
  // A part's line holds 64-bit ranges, as every other kind's does.
  if (call.sharded && bounds[1] > UINT64_MAX) {
    Complain(DecimalText(bounds[1]) +
             " is past 18446744073709551615; --verify --shard needs LOW and HIGH up to there");
    return kUsage;
  }
  if (call.sharded) return RunRecordKind(call, shard::Kind::kVerify, 1);
  if (call.check) return kOk;

  ProgressLine progress;
  wide::FieldOptions options;
  options.threads = call.threads;
  options.progress = [&](uint64_t done, uint64_t total) { progress.Update(done, total); };
  const wide::VerifyResult result = wide::Verify(bounds[0], bounds[1], options);
  progress.Restart();

  std::string text;
  if (result.candidates.empty()) {
    text = shard::FormatVerifyLine(bounds[0], bounds[1], result.followed, result.highest);
  }
  Output out;
  if (!out.Write(text) || !out.Flush()) return kFailed;
  if (result.candidates.empty()) return kOk;
  for (const wide::BigInt& n : result.candidates) {
    Complain(DecimalText(n) + " has not fallen below itself after " +
             std::to_string(options.stepLimit) + " steps: a candidate for a person to look at");
  }
  return kFailed;
}

}  // namespace hailstone::cli
