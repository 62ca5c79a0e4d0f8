#include "search.h"

#include <algorithm>
#include <stdexcept>

#include "hailstone/pieces.h"
#include "trajectory.h"

namespace hailstone::wide::detail {

// Which N of a range can be skipped. Each rule names, for the N it drops, a
// smaller N of the range whose cycle length is at least as long: so the
// largest length, its lowest N and every record are among the N kept, and
// each dropped N has a chain of such witnesses down to one that is kept,
// so the running maximum over the kept N is the maximum over all of them.
//
// - Sieve: if residues r1 < r2 mod 2^k have the same odd count c and the
//   same T^k(r) (see trajectory.h), then N2 = 2^k a + r2 and
//   N1 = 2^k a + r1 reach the same value in the same k + c steps for every
//   a; with a >= 1 both are >= 2^k, so neither meets a value <= 1 on the
//   way, and L(N1) = L(N2). (8k+4 and 8k+5 joining at 6k+4 is one case.)
// - mod 3: for N = 3q+2 > 2, m = 2q+1 is odd and > 1, and m -> 3m+1 = 2N
//   -> N, so L(m) = L(N) + 2 with m < N.
Sieve BuildSieve(unsigned bits) {
  Sieve sieve;
  sieve.bits = bits;
  const uint32_t size = uint32_t{1} << bits;
  // (T^k(r), c, r) packed so that sorting groups equal endings, lowest r
  // first: T^k(r) < 3^k < 2^35 and c <= k < 32 for k <= 22.
  std::vector<uint64_t> keys(size);
  for (uint32_t r = 0; r < size; ++r) {
    const Ending e = TSteps(r, bits);
    keys[r] = (((e.value << 5) | e.odd) << bits) | r;
  }
  std::sort(keys.begin(), keys.end());
  const uint64_t mask = size - 1;
  sieve.witness.assign(size, Sieve::kNone);
  // Each group's first key holds its lowest residue.
  for (uint32_t i = 1, first = 0; i < size; ++i) {
    if ((keys[i] >> bits) == (keys[first] >> bits)) {
      sieve.witness[keys[i] & mask] = static_cast<uint32_t>(keys[first] & mask);
    } else {
      first = i;
    }
  }
  for (uint32_t r = 0; r < size; ++r) {
    if (sieve.witness[r] != Sieve::kNone) continue;
    sieve.survivors.push_back(r);
    if (r % 2 != 0) sieve.oddSurvivors.push_back(r);
    // base + r is 2 mod 3 iff r is 2 - base mod 3.
    for (uint32_t b = 0; b < 3; ++b) {
      if ((b + r) % 3 == 2) continue;
      sieve.notTwoMod3[b].push_back(r);
      if (r % 2 != 0) sieve.oddNotTwoMod3[b].push_back(r);
    }
  }
  return sieve;
}

const Sieve& GetSieve() {
  static const Sieve sieve = BuildSieve(kSieveBits);
  return sieve;
}

namespace {

const Sieve& SieveFor(const Shortcuts& shortcuts) {
  static const Sieve kNoSieve;
  return shortcuts.sieve ? GetSieve() : kNoSieve;
}

void CheckRange(uint64_t lo, uint64_t hi) {
  if (lo < 1 || lo > hi) throw std::invalid_argument("wide range needs 1 <= low <= high");
}

// Calls visit(n) in ascending order for each n of from..to that no rule
// drops, witnesses counted only from lo on; even n from evenFrom on are
// left to the caller.
template <class Visit>
void ForEachCandidate(uint64_t from, uint64_t to, uint64_t lo, uint64_t evenFrom,
                      const Shortcuts& shortcuts, const Sieve& sieve, Visit&& visit) {
  // Where even the last n's 2q+1 is below lo, no n here has its witness.
  const bool mod3 = shortcuts.mod3 && 2 * (to / 3) + 1 >= lo;
  auto consider = [&](uint64_t n) {
    if (n % 2 == 0 && n >= evenFrom) return;
    if (mod3 && n > 2 && n % 3 == 2 && 2 * (n / 3) + 1 >= lo) return;
    visit(n);
  };
  if (!shortcuts.sieve) {
    for (uint64_t n = from;; ++n) {
      consider(n);
      if (n == to) return;
    }
  }
  const uint64_t mask = (uint64_t{1} << sieve.bits) - 1;
  for (uint64_t n = from;;) {
    const uint64_t base = n & ~mask;
    const uint64_t end = std::min(to, base + mask);
    if (base >= lo && base != 0) {
      // The whole block is in range, so every witness is.
      const auto first = static_cast<uint32_t>(n - base);
      const auto last = static_cast<uint32_t>(end - base);
      const bool odd = base >= evenFrom;
      // Where each rule holds for every n of the block or for none (n > 2
      // here; 2q+1 grows with n), a list says it all and nothing is left to
      // check n by n.
      const bool allMod3 = mod3 && 2 * (base / 3) + 1 >= lo;
      const bool noMod3 = !mod3 || 2 * ((base + mask) / 3) + 1 < lo;
      if ((allMod3 || noMod3) && (odd || base + mask < evenFrom)) {
        const std::vector<uint32_t>& kept =
            allMod3 ? (odd ? sieve.oddNotTwoMod3 : sieve.notTwoMod3)[base % 3]
                    : (odd ? sieve.oddSurvivors : sieve.survivors);
        auto it = std::lower_bound(kept.begin(), kept.end(), first);
        for (; it != kept.end() && *it <= last; ++it) visit(base + *it);
      } else {
        const std::vector<uint32_t>& kept = odd ? sieve.oddSurvivors : sieve.survivors;
        auto it = std::lower_bound(kept.begin(), kept.end(), first);
        for (; it != kept.end() && *it <= last; ++it) consider(base + *it);
      }
    } else {
      for (uint64_t m = n;; ++m) {
        const uint32_t w = sieve.witness[m - base];
        if (base == 0 || w == Sieve::kNone || base + w < lo) consider(m);
        if (m == end) break;
      }
    }
    if (end == to) return;
    n = end + 1;
  }
}

// Pieces are long enough that taking one costs next to nothing, and never
// so many that keeping one result per piece costs memory.
constexpr PieceSizes kPieceSizes = {uint64_t{1} << 16, uint64_t{1} << 22, 32, uint64_t{1} << 20};

// Gathers candidates and hands them on with their lengths, in the order
// they came, a batch at a time: in vector lanes where the processor has them
// and the whole batch is in their window (candidates come in ascending
// order, so its ends say), in FollowMany's otherwise.
template <class Emit>
class Batch {
 public:
  Batch(const Tables& tables, bool vectorLanes, Emit emit)
      : tables_(tables), emit_(emit), ns_(kSize), lengths_(kSize) {
    lanes_ = vectorLanes ? ChosenLanes() : nullptr;
    if (lanes_ != nullptr) {
      queueValue_.resize(kSize + 4);
      queueMeta_.resize(kSize + 4);
    }
  }
  void Add(uint64_t n) {
    ns_[count_++] = n;
    if (count_ == kSize) Flush();
  }
  void Flush() {
    if (count_ == 0) return;
    if (lanes_ != nullptr && count_ >= 2 * lanes_->lanes && ns_[0] >= kVectorFrom &&
        ns_[count_ - 1] < kVectorEnd) {
      lanes_->follow(ns_.data(), lengths_.data(), count_, queueValue_.data(), queueMeta_.data(),
                     tables_);
    } else {
      FollowMany<8>(ns_.data(), lengths_.data(), count_, tables_);
    }
    for (size_t i = 0; i < count_; ++i) emit_(ns_[i], lengths_[i]);
    count_ = 0;
  }

 private:
  // Long enough that the lanes left going at the end, finished one by one,
  // cost little.
  static constexpr size_t kSize = 4096;
  const Tables& tables_;
  Emit emit_;
  std::vector<uint64_t> ns_;
  std::vector<uint32_t> lengths_;
  size_t count_ = 0;
  const LaneKernel* lanes_ = nullptr;
  std::vector<uint64_t> queueValue_;
  std::vector<uint64_t> queueMeta_;
};

void Offer(WideResult& best, uint32_t length, uint64_t n) {
  if (length > best.largest || (length == best.largest && n < best.at)) best = {length, n};
}

}  // namespace

WideResult WideSearchWith(uint64_t lo, uint64_t hi, const WideOptions& options,
                          const Shortcuts& shortcuts) {
  CheckRange(lo, hi);
  const Tables& tables = GetTables();
  const Sieve& sieve = SieveFor(shortcuts);
  // Upper half: for N >= 1, 2N -> N, so L(2N) = L(N) + 1 (L(2) = 2 = L(1)
  // + 1 too): no N with 2N <= hi can be the longest, and the search starts
  // past hi/2.
  const uint64_t first = shortcuts.upperHalf ? std::max(lo, hi / 2 + 1) : lo;
  const uint64_t total = hi - lo + 1;
  const Pieces pieces(first, hi, options.threads, kPieceSizes);
  // One result per piece, merged by a rule that ignores their order.
  const std::vector<WideResult> results = ScanPieces<WideResult>(
      pieces,
      [&](uint64_t from, uint64_t to) {
        WideResult piece;
        Batch batch(tables, shortcuts.vectorLanes,
                    [&](uint64_t n, uint32_t length) { Offer(piece, length, n); });
        ForEachCandidate(from, to, lo, UINT64_MAX, shortcuts, sieve,
                         [&](uint64_t n) { batch.Add(n); });
        batch.Flush();
        return piece;
      },
      {&options.progress, total, first - lo});
  WideResult result;
  for (const WideResult& piece : results) Offer(result, piece.largest, piece.at);
  return result;
}

// Records of floor..hi that lie in lo..hi. A rule below drops N only for a
// smaller N of floor..N-1 at least as long, so it may use witnesses below
// lo: N is then no record of floor..hi.
//
// Even N: if some n in [floor, m) has L(n) >= L(m), then 2n in
// [2 floor, 2m) has L(2n) = L(n) + 1 >= L(2m). So 2m >= 2 floor is a
// record only if m is one, and the pieces skip every such 2m; the join
// tries 2R for each record R it keeps, as L(R) + 1. For m below lo that
// is left to the join of the parts (JoinRecordParts), which sees m.
//
// Each piece keeps the N that beat every earlier kept N of the piece, so
// it holds every record of floor..hi in it (bar those 2m); one of them is a
// record iff it also beats every earlier piece and double.
std::vector<Record> RecordsWith(uint64_t lo, uint64_t hi, const WideOptions& options,
                                const Shortcuts& shortcuts, uint64_t floor) {
  CheckRange(lo, hi);
  if (floor == 0) floor = lo;
  if (floor > lo) throw std::invalid_argument("a part of a records search needs floor <= low");
  const Tables& tables = GetTables();
  const Sieve& sieve = SieveFor(shortcuts);
  const uint64_t evenFrom =
      shortcuts.evenRecords && floor <= UINT64_MAX / 2 ? 2 * floor : UINT64_MAX;
  const Pieces pieces(lo, hi, options.threads, kPieceSizes);
  std::vector<std::vector<Record>> local = ScanPieces<std::vector<Record>>(
      pieces,
      [&](uint64_t from, uint64_t to) {
        std::vector<Record> mine;
        uint32_t best = 0;
        Batch batch(tables, shortcuts.vectorLanes, [&](uint64_t n, uint32_t length) {
          if (length > best) {
            best = length;
            mine.push_back({n, length});
          }
        });
        ForEachCandidate(from, to, floor, evenFrom, shortcuts, sieve,
                         [&](uint64_t n) { batch.Add(n); });
        batch.Flush();
        return mine;
      },
      {&options.progress, hi - lo + 1});
  // lo heads the list whether or not a rule dropped it, so that a part's
  // list starts where the part does; it is a record of lo..hi.
  local.insert(local.begin(), std::vector<Record>{{lo, CycleLength64(lo)}});
  return JoinRecordParts(hi, local);
}

}  // namespace hailstone::wide::detail

namespace hailstone::wide {

namespace {

// Building the sieve takes about as long as following a few million N, so
// a shorter range goes without it.
detail::Shortcuts ShortcutsFor(uint64_t lo, uint64_t hi) {
  detail::Shortcuts shortcuts;
  shortcuts.sieve = lo <= hi && hi - lo >= (uint64_t{1} << 22);
  return shortcuts;
}

}  // namespace

WideResult WideSearch(uint64_t lo, uint64_t hi, const WideOptions& options) {
  return detail::WideSearchWith(lo, hi, options, ShortcutsFor(lo, hi));
}

std::vector<Record> Records(uint64_t lo, uint64_t hi, const WideOptions& options) {
  return detail::RecordsWith(lo, hi, options, ShortcutsFor(lo, hi));
}

std::vector<Record> RecordsOfPart(uint64_t floor, uint64_t from, uint64_t to,
                                  const WideOptions& options) {
  if (floor < 1 || floor > from || from > to) {
    throw std::invalid_argument("a part of a records search needs 1 <= floor <= from <= to");
  }
  return detail::RecordsWith(from, to, options, ShortcutsFor(from, to), floor);
}

// Each list holds every record of the whole range in its part but doubles
// 2R of records R below the part (RecordsOfPart), and every entry's length
// is true. Going up in N, the running maximum is then the whole range's up to
// that N, so an entry is kept iff it is a record; 2R, tried as L(R) + 1
// (2R -> R) in its place, is a record iff it beats what came before it.
std::vector<Record> JoinRecordParts(uint64_t hi, const std::vector<std::vector<Record>>& parts) {
  std::vector<Record> records;
  size_t doubled = 0;  // records[doubled..] still have 2R to try
  uint32_t best = 0;
  auto offer = [&](const Record& r) {
    if (r.length <= best) return;
    best = r.length;
    records.push_back(r);
  };
  // Tries each pending 2R below n, in order (2R ascends with R).
  auto doublesBelow = [&](uint64_t n) {
    for (; doubled < records.size(); ++doubled) {
      const Record r = records[doubled];
      if (r.n > hi / 2 || 2 * r.n >= n) break;
      offer({2 * r.n, r.length + 1});
    }
  };
  for (const std::vector<Record>& part : parts) {
    for (const Record& r : part) {
      doublesBelow(r.n);
      offer(r);
    }
  }
  doublesBelow(UINT64_MAX);
  return records;
}

}  // namespace hailstone::wide
