// --path-records, --glide-records (unsigned 64-bit bounds, whole or one
// shard) and --verify (bounds up to 2^128 - 1, whole or one shard).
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

// A step limit of 0 means none was given, so the default stands in for it.
uint64_t StepLimitOf(const Invocation& call) {
  return call.stepLimit != 0 ? call.stepLimit : wide::kDefaultStepLimit;
}

// Both record searches run here and differ only in kind and in the least LOW they take. The whole
// answer is built in text before anything is written, so a search that gives up leaves standard
// output empty.
int RunRecordKind(const Invocation& call, shard::Kind kind, uint64_t least) {
  shard::Span whole;
  if (!ReadRange(call, least, whole)) return kUsage;
  if (call.check) return kOk;
  const Bounds64 bounds(whole);

  ProgressLine progress;
  wide::WideOptions options;
  options.threads = call.threads;
  options.progress = [&](uint64_t done, uint64_t total) { progress.Update(done, total); };
  wide::FieldOptions field;
  field.threads = call.threads;
  field.progress = options.progress;
  field.stepLimit = StepLimitOf(call);
  std::string text;
  try {
    // A shard is given the whole range and its part number, not bounds of its own, since its line
    // has to fit with those of the other parts.
    if (call.sharded) {
      text =
          FormatShard(SearchShard(kind, whole, call.part, call.count, options, field.stepLimit)) +
          '\n';
    } else if (kind == shard::Kind::kGlide) {
      text = shard::FormatGlideRecords(wide::GlideRecords(bounds.first, bounds.last, field));
    } else {
      text = shard::FormatPathRecords(wide::PathRecords(bounds.first, bounds.last, field));
    }
  } catch (const wide::StepLimitReached& e) {
    // The throw skips the Restart after the try block, so the progress line is cleared here before
    // the message.
    progress.Restart();
    // A peak needs the walk to 1, past the first value below N.
    Complain((kind == shard::Kind::kPath
                  ? std::to_string(e.n()) + " was still being followed after " +
                        std::to_string(field.stepLimit) + " steps, its peak unknown"
                  : std::string(e.what())) +
             ": a candidate for a person to look at; no record is given");
    return kFailed;
  }
  progress.Restart();  // clears the progress line before the answer

  Output out;
  return out.Write(text) && out.Flush() ? kOk : kFailed;
}

// Each undecided N of a check, one line each, then how many more there are.
void NameUndecided(const std::vector<wide::BigInt>& named, const wide::BigInt& count,
                   uint64_t stepLimit) {
  for (const wide::BigInt& n : named) Complain(shard::UndecidedMessage(n, stepLimit));
  // named may hold fewer N than count tells: with 5 undecided and 3 of them named, three lines are
  // followed by one that speaks of the other 2.
  if (count > named.size()) {
    Complain(shard::UnnamedMessage(count - named.size(), stepLimit, named.size()) +
             " above: check smaller ranges to name them");
  }
}

}  // namespace

int RunPathRecords(const Invocation& call) { return RunRecordKind(call, shard::Kind::kPath, 1); }

// LOW starts at 2 because the walk from 1 goes 4, 2, 1 and never falls below its start, so 1 has
// no glide.
int RunGlideRecords(const Invocation& call) { return RunRecordKind(call, shard::Kind::kGlide, 2); }

// Checks every N of the range and splits the outcome: the result line goes to standard output, the
// undecided N to messages. The status is kOk only when no N is left undecided, even if a shard
// line was written.
int RunVerify(const Invocation& call) {
  static const wide::BigInt kTop = (wide::BigInt(1) << 128) - 1;
  wide::BigInt bounds[2];
  for (int k = 0; k < 2; ++k) {
    const std::string& text = call.operands[k];
    // The first character must be a digit, so a sign or a leading space is refused before
    // ParseBigInt sees it. The range is tested on the big integer, before the narrowing to 128
    // bits below could lose anything.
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
  const shard::Span whole{shard::ToU128(bounds[0]), shard::ToU128(bounds[1])};
  // The part count is checked before the --check return, so a dry run refuses a split with too
  // many parts as a real one would.
  if (!RoomForParts(call, whole)) return kUsage;
  if (call.check) return kOk;

  ProgressLine progress;
  wide::FieldOptions options;
  options.threads = call.threads;
  options.stepLimit = StepLimitOf(call);
  options.progress = [&](uint64_t done, uint64_t total) { progress.Update(done, total); };
  std::string text;
  std::vector<wide::BigInt> undecided;
  wide::BigInt undecidedCount;
  if (call.sharded) {
    wide::WideOptions wideOptions;
    wideOptions.threads = options.threads;
    wideOptions.progress = options.progress;
    const shard::ShardResult part = SearchShard(shard::Kind::kVerify, whole, call.part, call.count,
                                                wideOptions, options.stepLimit);
    // The line carries the undecided N too, for the merge to name.
    text = FormatShard(part) + '\n';
    undecided = part.undecided;
    undecidedCount = part.undecidedCount;
  } else {
    const wide::VerifyResult result = wide::Verify(bounds[0], bounds[1], options);
    // With any candidate left, text stays empty: a whole run claims nothing about the range unless
    // every N in it was decided. A shard differs, as its line is written either way.
    if (result.candidateCount == 0) {
      text = shard::FormatVerifyLine(bounds[0], bounds[1], result.followed, result.highest);
    }
    undecided = result.candidates;
    undecidedCount = result.candidateCount;
  }
  progress.Restart();

  Output out;
  // The result is flushed before the undecided N are named, so the two streams keep their order
  // when sent to one place.
  if (!out.Write(text) || !out.Flush()) return kFailed;
  if (undecidedCount == 0) return kOk;
  NameUndecided(undecided, undecidedCount, options.stepLimit);
  return kFailed;
}

}  // namespace hailstone::cli
