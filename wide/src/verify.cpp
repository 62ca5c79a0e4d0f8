#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "convergence_sieve.h"
#include "fall_walk.h"
#include "field.h"
#include "hailstone/pieces.h"
#include "sieve_scan.h"
#include "verify_thread.h"

namespace hailstone::wide {
namespace detail {
namespace {

// The smallest N from which the smaller N that leads to it, (b N - d) / q,
// is at least `least`; past hi, or 0 when the rule is off.
U128 RuleStart(const U128& least, unsigned q, unsigned b, unsigned d, const U128& hi) {
  const BigInt start = (ToBig(least) * q + d + b - 1) / b;
  return start > ToBig(hi) ? U128{0} : FromBig(start);
}

}  // namespace

// Which N the check follows. Each rule names, for the N it leaves out, a
// reason it falls below itself, and shows that its values until then are
// no higher than values the check sees or bounds:
// - Sieve (see ConvergenceSieve): residues that fall within k steps fall,
//   for a >= aSafe; their values until then are among those DropCeiling
//   bounds, and the check drops them only once it has met a value at least
//   that high, so the highest value stays exact. Below aSafe every N is
//   followed. Survivors jump over their first k steps only once the check
//   has met a value as high as JumpCeiling, far higher: until then they
//   are walked from N, and a part's first N need not wait for it to drop
//   N.
// - 3q+2: m = 2q+1 is odd and m -> 3m+1 = 2N -> N, all of it above m, so
//   the values of m until it falls below m (< N) include all of N's until
//   N falls below N.
// - 9q+4: m = 8q+3 -> 24q+10 -> 12q+5 -> 36q+16 -> 18q+8 -> 9q+4 = N, all
//   above m: the same holds.
// Both last rules are used only where m is in the range and at least 2;
// then m is followed or left out by a rule in turn, and the chain ends. They
// hold only once m has fallen: the N of an m that has not are followed
// after all (VerifyThread::FollowDependents).
//
// The N named as reaching the highest value is the lowest followed one
// that does: pieces go to each thread in ascending order, and the first N
// of a thread to reach the range's highest value H raises that thread's
// high to H (nothing before it reached H, H being the highest), so the
// lowest of the threads' first N to reach H is it, whatever the timing.
// The sieve never leaves out such an N: it drops only N whose values are
// no higher than the thread's high, which is below H until one reaches it.
VerifyResult VerifyWith(const U128& lo, const U128& hi, const FieldOptions& options,
                        const FieldShortcuts& shortcuts, const U128& floor, const U128& ceiling) {
  if (lo < 1 || lo > hi || floor > lo || (ceiling != 0 && ceiling < hi)) {
    throw std::invalid_argument("check range needs 1 <= low <= high <= 2^128 - 1");
  }
  const unsigned threads = options.threads;
  const ConvergenceSieve* sieve = SieveOf(shortcuts, options, threads);
  const SieveLift* lift = nullptr;
  if (sieve != nullptr && shortcuts.liftBits != 0) {
    const SieveLift& l = GetSieveLift(sieve->bits, shortcuts.liftBits, threads);
    if (l.longestSkippedGlide <= options.stepLimit) lift = &l;
  }
  VerifyResult result;
  result.sieveBits = sieve != nullptr ? sieve->bits + (lift != nullptr ? lift->bits : 0) : 0;
  result.liftBits = lift != nullptr ? lift->bits : 0;
  // 1 does not fall below itself: it is where every trajectory ends.
  result.highest = 1;
  result.highestAt = lo == 1 ? 1 : 0;
  if (hi == 1) return result;
  const U128 start = std::max(lo, U128{2});
  const U128 least = std::max(floor != 0 ? floor : lo, U128{2});
  const VerifyPlan plan = {
      sieve,
      lift,
      shortcuts.jump,
      shortcuts.mod9,
      hi,
      ceiling != 0 ? ceiling : hi,
      shortcuts.mod9 ? RuleStart(least, 3, 2, 1, hi) : U128{0},
      shortcuts.mod9 ? RuleStart(least, 9, 8, 5, hi) : U128{0},
      JumpCeiling(sieve != nullptr ? kPow3[sieve->bits] : 0),
      DropCeiling(sieve != nullptr ? sieve->dropSlope : 0),
      DropCeiling(lift != nullptr ? lift->dropSlope : 0),
      options.stepLimit,
      options.candidatesKept,
      GetWalkStrides().data(),
  };
  const hailstone::BlockPieces<U128> pieces = PiecesOf(start, hi, threads, 16, 40);
  // Each made by its own thread on its first piece: made here, the
  // threads' batches (half a MB each) were zeroed page by page on this
  // thread alone while the others waited (5 ms of a 2^26-N check on 15).
  std::vector<std::unique_ptr<VerifyThread>> workers(pieces.Workers());
  hailstone::RunBlockPieces(
      pieces,
      [&](unsigned worker, uint64_t, const U128& from, const U128& to) {
        if (!workers[worker]) workers[worker] = std::make_unique<VerifyThread>(plan);
        workers[worker]->ScanPiece(from, to);
      },
      ProgressOf(options, lo, start, hi));
  result.followed = 0;
  auto offer = [&](const BigInt& high, const U128& at) {
    if (high > result.highest ||
        (high == result.highest && high > 1 && ToBig(at) < result.highestAt)) {
      result.highest = high;
      result.highestAt = ToBig(at);
    }
  };
  for (const std::unique_ptr<VerifyThread>& worker : workers) {
    if (worker) worker->AddTo(result, offer);
  }
  std::sort(result.candidates.begin(), result.candidates.end());
  if (result.candidates.size() > options.candidatesKept) {
    result.candidates.resize(static_cast<size_t>(options.candidatesKept));
  }
  return result;
}

}  // namespace detail

namespace {

const BigInt& Max128() {
  static const BigInt max = (BigInt(1) << 128) - 1;
  return max;
}

detail::FieldShortcuts ShortcutsFor(const BigInt& lo, const BigInt& hi) {
  detail::FieldShortcuts shortcuts;
  const detail::U128 span = detail::FromBig(hi - lo);
  shortcuts.sieveBits =
      detail::DefaultSieveBits(detail::FromBig(lo), span == ~detail::U128{0} ? span : span + 1);
  shortcuts.liftBits = detail::DefaultLiftBits(shortcuts.sieveBits);
  return shortcuts;
}

}  // namespace

VerifyResult Verify(const BigInt& lo, const BigInt& hi, const FieldOptions& options) {
  if (lo < 1 || lo > hi || hi > Max128()) {
    throw std::invalid_argument("check range needs 1 <= low <= high <= 2^128 - 1");
  }
  return detail::VerifyWith(detail::FromBig(lo), detail::FromBig(hi), options,
                            ShortcutsFor(lo, hi));
}

VerifyResult VerifyPart(const BigInt& lo, const BigInt& hi, const BigInt& from, const BigInt& to,
                        const FieldOptions& options) {
  if (lo < 1 || lo > from || from > to || to > hi || hi > Max128()) {
    throw std::invalid_argument(
        "a part of a check needs 1 <= low <= from <= to <= high <= 2^128 - 1");
  }
  return detail::VerifyWith(detail::FromBig(from), detail::FromBig(to), options,
                            ShortcutsFor(lo, hi), detail::FromBig(lo), detail::FromBig(hi));
}

BigInt HighestBeforeFall(const BigInt& n) {
  if (n < 1) throw std::invalid_argument("a highest value needs N >= 1");
  if (n == 1) return 1;
  return detail::ExactBelow(n, UINT64_MAX).high;
}

bool FallsBelowWithin(const BigInt& n, uint64_t limit) {
  if (n < 2) throw std::invalid_argument("a fall needs N >= 2");
  return !detail::ExactBelow(n, limit).limited;
}

}  // namespace hailstone::wide
