#include "judge_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <new>

#include "hailstone/pieces.h"
#include "step_table.h"

namespace hailstone::cli {
namespace {

// N per block of the maxima: a line's two partial blocks are scanned, the
// whole blocks between them answered in two lookups.
constexpr uint16_t kBlock = 128;
// A block's key is its largest length above its number, counted down, so
// the larger key is the larger length and, of equal ones, the lower block.
// Lengths of 32-bit N stay below 1024, so 10 bits hold them.
constexpr int kBlockBits = 22;
constexpr uint32_t kBlockMask = (uint32_t{1} << kBlockBits) - 1;
static_assert(JudgeTable::kDefaultEntries / kBlock <= kBlockMask);

// The smallest table worth growing to: a line of 1..100 fills it in
// microseconds, and small lines do not grow it one step at a time.
constexpr int32_t kMinEntries = int32_t{1} << 12;
// Filled on one thread in order, each odd N followed until it drops below
// itself; past it, in rounds that each double what is known.
constexpr int32_t kSerialEntries = int32_t{1} << 15;
// N a thread takes at a time within a round.
constexpr int32_t kChunk = int32_t{1} << 14;
constexpr int32_t kWorkPerThread = int32_t{1} << 20;

RangeResult Merge(RangeResult a, RangeResult b) {
  return b.largest > a.largest || (b.largest == a.largest && b.at < a.at) ? b : a;
}

// Lengths of N in [from, to), every N below from known, in order: an even
// N is one step more than its half, an odd N strides until it drops below
// itself and adds the length found there.
void FillInOrder(uint16_t* lengths, int32_t from, int32_t to) {
  const uint64_t* table = detail::StepTable();
  for (int32_t n = from; n < to; ++n) {
    if (n % 2 == 0) {
      lengths[n] = static_cast<uint16_t>(lengths[n / 2] + 1);
      continue;
    }
    uint64_t v = static_cast<uint64_t>(n);
    uint32_t steps = 0;
    while (v >= static_cast<uint64_t>(n)) detail::Stride(table, v, steps);
    lengths[n] = static_cast<uint16_t>(steps + lengths[v]);
  }
}

// The same for N in [from, to) when only N below known are there (to is at
// most 2 * known, so every half is): an odd N strides until it drops below
// known. Any N of the range may go first, so threads share a round freely.
void FillAbove(uint16_t* lengths, int32_t known, int32_t from, int32_t to) {
  const uint64_t* table = detail::StepTable();
  const auto floor = static_cast<uint64_t>(known);
  for (int32_t n = from + (from & 1); n < to; n += 2) {
    lengths[n] = static_cast<uint16_t>(lengths[n / 2] + 1);
  }
  // Two strides (28 steps) take nearly every N below known, so they are
  // taken without a test: a stride past that point still lands on the
  // trajectory, and a stride never passes 1. Those of several N side by
  // side, before any N's test, so that a mispredicted test throws none of
  // them away.
  constexpr int32_t kSideBySide = 8;
  int32_t n = from | 1;
  for (; n + 2 * (kSideBySide - 1) < to; n += 2 * kSideBySide) {
    std::array<uint64_t, kSideBySide> v;
    std::array<uint32_t, kSideBySide> steps{};
    for (int32_t k = 0; k < kSideBySide; ++k) v[k] = static_cast<uint64_t>(n + 2 * k);
    for (int32_t k = 0; k < kSideBySide; ++k) detail::Stride(table, v[k], steps[k]);
    for (int32_t k = 0; k < kSideBySide; ++k) detail::Stride(table, v[k], steps[k]);
    for (int32_t k = 0; k < kSideBySide; ++k) {
      while (v[k] >= floor) detail::Stride(table, v[k], steps[k]);
      lengths[n + 2 * k] = static_cast<uint16_t>(steps[k] + lengths[v[k]]);
    }
  }
  for (; n < to; n += 2) {
    uint64_t v = static_cast<uint64_t>(n);
    uint32_t steps = 0;
    while (v >= floor) detail::Stride(table, v, steps);
    lengths[n] = static_cast<uint16_t>(steps + lengths[v]);
  }
}

// The largest length at offsets from .. to of one block.
uint16_t BlockLargest(const uint16_t* block, uint16_t from, uint16_t to) {
  const auto span = static_cast<uint16_t>(to - from);
  uint16_t largest = 0;
  for (uint16_t i = 0; i < kBlock; ++i) {
    const uint16_t inside = static_cast<uint16_t>(i - from) <= span;
    const auto length = static_cast<uint16_t>(block[i] * inside);
    largest = largest > length ? largest : length;
  }
  return largest;
}

// The lowest offset from .. to of one block that holds length (there is
// one: the caller found it there).
int32_t BlockFirst(const uint16_t* block, uint16_t from, uint16_t to, uint16_t length) {
  const auto span = static_cast<uint16_t>(to - from);
  uint16_t first = kBlock;
  for (uint16_t i = 0; i < kBlock; ++i) {
    // Not && : both sides are always taken, so the loop has no branch.
    const uint16_t miss = (static_cast<uint16_t>(i - from) > span) | (block[i] != length);
    const auto offset = static_cast<uint16_t>(i | miss << 8);
    first = first < offset ? first : offset;
  }
  return first;
}

}  // namespace

JudgeTable::JudgeTable(const SearchOptions& options, int32_t entries)
    : options_(options), limit_(std::clamp(entries, int32_t{2}, kDefaultEntries)) {}

size_t JudgeTable::Bytes() const {
  size_t bytes = lengths_.size() * sizeof(uint16_t) + firstAt_.size();
  for (const auto& level : levels_) bytes += level.size() * sizeof(uint32_t);
  return bytes;
}

RangeResult JudgeTable::Search(int32_t first, int32_t second) {
  int32_t lo = std::min(first, second);
  const int32_t hi = std::max(first, second);
  RangeResult best;
  // Every N <= 1 has length 1, and 2 already has 2: the lowest N stands for
  // all of them.
  if (lo <= 1) {
    best = {1, lo};
    if (hi <= 1) return best;
    lo = 2;
  }
  if (lo >= limit_) return Merge(best, Beyond(lo, hi));
  const int32_t top = std::min(hi, limit_ - 1);
  if (top >= filled_) {
    try {
      Grow(top);
    } catch (const std::bad_alloc&) {
      // Short of memory (a 32-bit process may be): no table at all, and
      // every line searched as it would be without one.
      lengths_ = {};
      levels_ = {};
      firstAt_ = {};
      filled_ = 0;
      limit_ = 2;
      return Merge(best, Beyond(lo, hi));
    }
  }
  best = Merge(best, Query(lo, top));
  if (hi > top) best = Merge(best, Beyond(top + 1, hi));
  return best;
}

RangeResult JudgeTable::Beyond(int32_t lo, int32_t hi) {
  // The processor count is asked for once, not on every line.
  if (options_.threads == 0) options_.threads = HardwareThreads();
  return SearchRange(lo, hi, options_);
}

void JudgeTable::Grow(int64_t needed) {
  // To the next power of two, so a run of lines that creep upwards grows
  // the table a few times, not once a line.
  const auto wanted = static_cast<int64_t>(std::bit_ceil(static_cast<uint64_t>(needed) + 1));
  const auto target =
      static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(wanted, kMinEntries), limit_));
  if (target <= filled_) return;
  if (options_.threads == 0) options_.threads = HardwareThreads();
  // Room for the whole bound at once: growing then moves nothing, and
  // untouched room costs address space, not memory.
  const size_t bound = static_cast<size_t>((limit_ + kBlock - 1) / kBlock) * kBlock;
  if (lengths_.capacity() < bound) lengths_.reserve(bound);
  // Whole blocks; the entries past target stay 0 and are never asked for.
  lengths_.resize(static_cast<size_t>((target + kBlock - 1) / kBlock) * kBlock);
  if (filled_ == 0) {
    lengths_[0] = 1;
    lengths_[1] = 1;
    filled_ = 2;
  }
  while (filled_ < target) {
    const int32_t to = filled_ < kSerialEntries
                           ? std::min(target, kSerialEntries)
                           : static_cast<int32_t>(std::min<int64_t>(target, int64_t{2} * filled_));
    Fill(filled_, to, options_.threads);
    filled_ = to;
  }
  BuildMaxima();
}

void JudgeTable::Fill(int32_t from, int32_t to, unsigned threads) {
  uint16_t* lengths = lengths_.data();
  if (to <= kSerialEntries) {
    FillInOrder(lengths, from, to);
    return;
  }
  // A thread for every kWorkPerThread N at most: a round of 10^6 N takes
  // about 5 ms on one thread, and on a busy machine a thread more is one
  // more that may wait that long for a processor to start on.
  const unsigned count =
      std::min<unsigned>(threads, static_cast<unsigned>((to - from) / kWorkPerThread + 1));
  if (count <= 1) {
    FillAbove(lengths, from, from, to);
    return;
  }
  const Pieces pieces(static_cast<uint64_t>(from), static_cast<uint64_t>(to) - 1, count,
                      {uint64_t{kChunk}, uint64_t{kChunk}});
  RunPieces(pieces, [&](uint64_t, uint64_t first, uint64_t last) {
    FillAbove(lengths, from, static_cast<int32_t>(first), static_cast<int32_t>(last) + 1);
  });
}

void JudgeTable::BuildMaxima() {
  const size_t blocks = lengths_.size() / kBlock;
  levels_.assign(1, std::vector<uint32_t>(blocks));
  firstAt_.resize(blocks);
  for (size_t b = 0; b < blocks; ++b) {
    const uint16_t* first = lengths_.data() + b * kBlock;
    const uint16_t largest = BlockLargest(first, 0, kBlock - 1);
    firstAt_[b] = static_cast<uint8_t>(BlockFirst(first, 0, kBlock - 1, largest));
    levels_[0][b] = uint32_t{largest} << kBlockBits | (kBlockMask - static_cast<uint32_t>(b));
  }
  for (size_t span = 2; span <= blocks; span *= 2) {
    const std::vector<uint32_t>& below = levels_.back();
    std::vector<uint32_t> level(blocks - span + 1);
    for (size_t b = 0; b < level.size(); ++b) level[b] = std::max(below[b], below[b + span / 2]);
    levels_.push_back(std::move(level));
  }
}

void JudgeTable::Prefetch(int32_t first, int32_t second) const {
#if defined(__GNUC__) || defined(__clang__)
  const int32_t lo = std::max(std::min(first, second), int32_t{2});
  const int32_t hi = std::max(first, second);
  if (hi >= filled_ || lo > hi) return;
  const int32_t firstBlock = lo / kBlock;
  const int32_t lastBlock = hi / kBlock;
  // A block's lengths may start anywhere in a cache line, so its last byte
  // is asked for too.
  const auto block = [this](int32_t b) {
    const char* start = reinterpret_cast<const char*>(lengths_.data() + int64_t{b} * kBlock);
    constexpr size_t kBytes = kBlock * sizeof(uint16_t);
    for (size_t offset = 0; offset < kBytes; offset += 64) __builtin_prefetch(start + offset);
    __builtin_prefetch(start + kBytes - 1);
  };
  block(firstBlock);
  if (lastBlock != firstBlock) block(lastBlock);
  if (lastBlock - firstBlock >= 2) {
    const auto from = static_cast<size_t>(firstBlock) + 1;
    const auto to = static_cast<size_t>(lastBlock) - 1;
    const int k = std::bit_width(to - from + 1) - 1;
    const std::vector<uint32_t>& level = levels_[static_cast<size_t>(k)];
    __builtin_prefetch(level.data() + from);
    __builtin_prefetch(level.data() + (to + 1 - (size_t{1} << k)));
  }
#else
  (void)first;
  (void)second;
#endif
}

// The best key over blocks first .. last, both included.
uint32_t JudgeTable::BlockKeys(size_t first, size_t last) const {
  const int k = std::bit_width(last - first + 1) - 1;
  const std::vector<uint32_t>& level = levels_[static_cast<size_t>(k)];
  return std::max(level[first], level[last + 1 - (size_t{1} << k)]);
}

// The whole blocks between a line's first and last block, answered from the
// maxima; the first and last block themselves are read whole, the N outside
// the line masked off, in a fixed number of steps without branches that the
// compiler turns into vector instructions. The lowest N is looked for only
// in the part that holds the largest, the leftmost of equals.
RangeResult JudgeTable::Query(int32_t lo, int32_t hi) const {
  const int32_t firstBlock = lo / kBlock;
  const int32_t lastBlock = hi / kBlock;
  const auto loOffset = static_cast<uint16_t>(lo % kBlock);
  const auto hiOffset = static_cast<uint16_t>(hi % kBlock);
  const uint16_t* const first = lengths_.data() + int64_t{firstBlock} * kBlock;
  const uint16_t* const last = lengths_.data() + int64_t{lastBlock} * kBlock;
  if (firstBlock == lastBlock) {
    const uint16_t largest = BlockLargest(first, loOffset, hiOffset);
    return {largest, firstBlock * kBlock + BlockFirst(first, loOffset, hiOffset, largest)};
  }
  const uint16_t left = BlockLargest(first, loOffset, kBlock - 1);
  const uint16_t right = BlockLargest(last, 0, hiOffset);
  uint32_t key = 0;
  if (lastBlock - firstBlock >= 2) {
    key = BlockKeys(static_cast<size_t>(firstBlock) + 1, static_cast<size_t>(lastBlock) - 1);
  }
  const auto middle = static_cast<uint16_t>(key >> kBlockBits);
  const uint16_t largest = std::max({left, middle, right});
  if (left == largest) {
    return {largest, firstBlock * kBlock + BlockFirst(first, loOffset, kBlock - 1, largest)};
  }
  if (middle == largest) {
    const auto block = static_cast<int32_t>(kBlockMask - (key & kBlockMask));
    return {largest, block * kBlock + firstAt_[static_cast<size_t>(block)]};
  }
  return {largest, lastBlock * kBlock + BlockFirst(last, 0, hiOffset, largest)};
}

}  // namespace hailstone::cli
