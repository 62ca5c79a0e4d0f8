#include "search.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "hailstone/pieces.h"
#include "kernels.h"  // the engine's needs lists, written once for both
#include "trajectory.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define HAILSTONE_WIDE_AVX2 1
#include <immintrin.h>
#else
#define HAILSTONE_WIDE_AVX2 0
#endif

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

// ---- AVX2 lanes: four 64-bit trajectories a vector, several vectors. ----
//
// A lane strides only while its value v is in kVectorFrom..kVectorEnd-1.
// From v >= 2^22 > 2^(K-1) a stride passes no value <= 1 (trajectory.h).
// From v < 2^53, a = v >> K < 2^(53-K) and 3^c a + T^K(r) < 2^(53-K) 3^K
// = 2^53 (3/2)^K < 2^63 for K <= 16: exact in a 64-bit lane, and below
// 2^63, where the signed comparisons AVX2 has are the unsigned ones. A lane
// whose value leaves that window hands it, with its step count, to a queue;
// the queue is finished afterwards by the table of small N or, past 2^53, on
// the 128-bit path, so every length is the one Follow gives.
namespace {

// 15 bits (a 256 KB table) and 16 lanes were as fast as any of 14 to 16
// bits and 16 to 32 lanes on Zen 3, within the noise; 16 bits' 512 KB table
// is the whole L2.
inline constexpr unsigned kVectorStrideBits = 15;
// No stride from the window passes 1, and a value that falls out of it is
// in the table of small N.
static_assert(kVectorFrom > uint64_t{1} << (kVectorStrideBits - 1) && kVectorFrom <= kSmallEnd);

#if HAILSTONE_WIDE_AVX2

// 3^c | T^K(r) << 32 | (K + c) << 58 for each r < 2^K: 3^c and T^K(r) are
// below 3^16 < 2^26, and K + c <= 32 < 2^6.
const std::vector<uint64_t>& VectorStrides() {
  static const std::vector<uint64_t> table = [] {
    std::vector<uint64_t> t(size_t{1} << kVectorStrideBits);
    for (uint32_t r = 0; r < t.size(); ++r) {
      const Ending e = TSteps(r, kVectorStrideBits);
      uint64_t pow3 = 1;
      for (uint32_t c = 0; c < e.odd; ++c) pow3 *= 3;
      t[r] = pow3 | e.value << 32 | uint64_t{kVectorStrideBits + e.odd} << 58;
    }
    return t;
  }();
  return table;
}

// The lengths of the N whose values left the lanes' window: by the table
// of small N, or on the 128-bit path past 2^53.
void FinishQueue(uint32_t* lengths, const uint64_t* queueValue, const uint64_t* queueMeta,
                 size_t queued, const Tables& tables) {
  const uint16_t* small = tables.small.data();
  for (size_t i = 0; i < queued; ++i) {
    const uint64_t value = queueValue[i];
    const auto steps = static_cast<uint32_t>(queueMeta[i]);
    lengths[queueMeta[i] >> 32] =
        value < kSmallEnd ? steps + small[value] : FollowCapped<128>(U128{value}, steps, tables);
  }
}

// For each four-lane mask of lanes that leave: vpermd indices that put the
// leaving lanes first (compress), that give leaving lane i the i-th fresh N
// counted among the leaving ones (expand), and that count itself (offset).
struct LaneMoves {
  alignas(32) int32_t compress[16][8];
  alignas(32) int32_t expand[16][8];
  alignas(32) int64_t offset[16][4];
};
constexpr LaneMoves MakeLaneMoves() {
  LaneMoves m{};
  for (unsigned mask = 0; mask < 16; ++mask) {
    unsigned out = 0;
    for (unsigned pass = 0; pass < 2; ++pass) {
      for (unsigned lane = 0; lane < 4; ++lane) {
        if (((mask >> lane) & 1) != (pass == 0 ? 1u : 0u)) continue;
        m.compress[mask][2 * out] = static_cast<int32_t>(2 * lane);
        m.compress[mask][2 * out + 1] = static_cast<int32_t>(2 * lane + 1);
        ++out;
      }
    }
    int64_t taken = 0;
    for (unsigned lane = 0; lane < 4; ++lane) {
      m.offset[mask][lane] = taken;
      m.expand[mask][2 * lane] = static_cast<int32_t>(2 * taken);
      m.expand[mask][2 * lane + 1] = static_cast<int32_t>(2 * taken + 1);
      if ((mask >> lane) & 1) ++taken;
    }
  }
  return m;
}
constexpr LaneMoves kLaneMoves = MakeLaneMoves();

inline constexpr int kVectors = 4;
inline constexpr size_t kVectorLanes = 4 * kVectors;

#define HAILSTONE_WIDE_AVX2_TARGET HAILSTONE_TARGET(HAILSTONE_AVX2_NEEDS)

// One stride of four lanes, every value in the window.
HAILSTONE_WIDE_AVX2_TARGET __attribute__((always_inline)) inline void StrideLanes(
    const uint64_t* table, __m256i& v, __m256i& meta) {
  const __m256i residue = _mm256_set1_epi64x((int64_t{1} << kVectorStrideBits) - 1);
  const __m256i addendMask = _mm256_set1_epi64x((int64_t{1} << 26) - 1);
  // The four entries by plain loads (faster than a gather on Zen 3).
  const __m256i index = _mm256_and_si256(v, residue);
  const __m128i low = _mm256_castsi256_si128(index);
  const __m128i high = _mm256_extracti128_si256(index, 1);
  const __m256i entry = _mm256_set_epi64x(
      static_cast<int64_t>(table[static_cast<uint32_t>(_mm_extract_epi32(high, 2))]),
      static_cast<int64_t>(table[static_cast<uint32_t>(_mm_cvtsi128_si32(high))]),
      static_cast<int64_t>(table[static_cast<uint32_t>(_mm_extract_epi32(low, 2))]),
      static_cast<int64_t>(table[static_cast<uint32_t>(_mm_cvtsi128_si32(low))]));
  // a * 3^c from two 32x32 products: a < 2^38, so a's high half is small.
  const __m256i a = _mm256_srli_epi64(v, kVectorStrideBits);
  const __m256i product =
      _mm256_add_epi64(_mm256_mul_epu32(a, entry),
                       _mm256_slli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(a, 32), entry), 32));
  v = _mm256_add_epi64(product, _mm256_and_si256(_mm256_srli_epi64(entry, 32), addendMask));
  meta = _mm256_add_epi64(meta, _mm256_srli_epi64(entry, 58));
}

// Each lane keeps its value and, in one word, its N's place in the batch
// (high half) and the steps taken (low half). Every N is in the window, so
// a fresh one may stride at once. Lanes that leave go to the queue, the
// leaving ones first (compress), then take the next N in order (expand).
HAILSTONE_WIDE_AVX2_TARGET void FollowVectorsAvx2(const uint64_t* ns, uint32_t* lengths,
                                                  size_t count, uint64_t* queueValue,
                                                  uint64_t* queueMeta, const Tables& tables) {
  const uint64_t* table = VectorStrides().data();
  const __m256i below = _mm256_set1_epi64x(static_cast<int64_t>(kVectorFrom));
  const __m256i top = _mm256_set1_epi64x(static_cast<int64_t>(kVectorEnd - 1));
  auto leaving = [&](__m256i v) HAILSTONE_WIDE_AVX2_TARGET {
    return _mm256_or_si256(_mm256_cmpgt_epi64(below, v), _mm256_cmpgt_epi64(v, top));
  };
  auto enqueue = [&](__m256i v, __m256i meta, unsigned mask,
                     size_t& queued) HAILSTONE_WIDE_AVX2_TARGET {
    const __m256i compress =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(kLaneMoves.compress[mask]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(queueValue + queued),
                        _mm256_permutevar8x32_epi32(v, compress));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(queueMeta + queued),
                        _mm256_permutevar8x32_epi32(meta, compress));
    queued += static_cast<unsigned>(__builtin_popcount(mask));
  };
  __m256i v[kVectors];
  __m256i meta[kVectors];
  for (int j = 0; j < kVectors; ++j) {
    v[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ns + 4 * j));
    meta[j] = _mm256_slli_epi64(
        _mm256_add_epi64(_mm256_set1_epi64x(4 * j), _mm256_set_epi64x(3, 2, 1, 0)), 32);
  }
  size_t next = kVectorLanes;
  size_t queued = 0;
  // A vector takes at most four fresh N at a time.
  for (bool more = true; more;) {
    for (int j = 0; j < kVectors; ++j) {
      if (next + 4 > count) {
        more = false;
        break;
      }
      const __m256i leave = leaving(v[j]);
      const auto mask = static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(leave)));
      enqueue(v[j], meta[j], mask, queued);
      const __m256i expand =
          _mm256_load_si256(reinterpret_cast<const __m256i*>(kLaneMoves.expand[mask]));
      const __m256i fresh = _mm256_permutevar8x32_epi32(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ns + next)), expand);
      const __m256i freshMeta = _mm256_slli_epi64(
          _mm256_add_epi64(
              _mm256_set1_epi64x(static_cast<int64_t>(next)),
              _mm256_load_si256(reinterpret_cast<const __m256i*>(kLaneMoves.offset[mask]))),
          32);
      next += static_cast<unsigned>(__builtin_popcount(mask));
      v[j] = _mm256_blendv_epi8(v[j], fresh, leave);
      meta[j] = _mm256_blendv_epi8(meta[j], freshMeta, leave);
      StrideLanes(table, v[j], meta[j]);
    }
  }
  // The lanes run on until every one has left; a lane with no N left to
  // take holds a stand-in at place `count`, whose leaving is not queued: 2^22 strides below 2^22 at
  // once, so it leaves every other stride and is put back.
  const __m256i standIn = _mm256_set1_epi64x(static_cast<int64_t>(kVectorFrom));
  const __m256i standInMeta = _mm256_set1_epi64x(static_cast<int64_t>(count) << 32);
  size_t going = kVectorLanes;
  while (going > 0) {
    for (int j = 0; j < kVectors; ++j) {
      const __m256i leave = leaving(v[j]);
      const __m256i real = _mm256_cmpgt_epi64(standInMeta, meta[j]);
      const auto mask = static_cast<unsigned>(
          _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_and_si256(leave, real))));
      enqueue(v[j], meta[j], mask, queued);
      going -= static_cast<unsigned>(__builtin_popcount(mask));
      v[j] = _mm256_blendv_epi8(v[j], standIn, leave);
      meta[j] = _mm256_blendv_epi8(meta[j], standInMeta, leave);
      StrideLanes(table, v[j], meta[j]);
    }
  }
  if (next < count) FollowMany<8>(ns + next, lengths + next, count - next, tables);
  FinishQueue(lengths, queueValue, queueMeta, queued, tables);
}

// The same lanes eight to a vector, where the processor has AVX-512: the
// leaving lanes go to the queue by compressing stores, and fresh N come in
// by expanding loads, so no table of lane moves is needed.
inline constexpr int kVectors512 = 4;
inline constexpr size_t kVectorLanes512 = 8 * kVectors512;

#define HAILSTONE_WIDE_AVX512_TARGET HAILSTONE_TARGET(HAILSTONE_AVX512_NEEDS)

// GCC 12's plain shifts start from an undefined vector and trip
// -Wmaybe-uninitialized; the masked forms with every lane set are the same
// instructions.
template <unsigned kBits>
HAILSTONE_WIDE_AVX512_TARGET __attribute__((always_inline)) inline __m512i Shift512(__m512i a) {
  return _mm512_maskz_srli_epi64(0xff, a, kBits);
}

HAILSTONE_WIDE_AVX512_TARGET __attribute__((always_inline)) inline void StrideLanes512(
    const uint64_t* table, __m512i& v, __m512i& meta) {
  const __m512i residue = _mm512_set1_epi64((int64_t{1} << kVectorStrideBits) - 1);
  const __m512i addendMask = _mm512_set1_epi64((int64_t{1} << 26) - 1);
  const __m512i multiplierMask = _mm512_set1_epi64(0xffffffff);
  // The eight entries by plain loads, faster than a gather on Zen 5.
  alignas(64) uint64_t at[8];
  _mm512_store_si512(at, _mm512_and_si512(v, residue));
  auto entryAt = [table](uint64_t i) { return static_cast<int64_t>(table[i]); };
  const __m512i entry =
      _mm512_set_epi64(entryAt(at[7]), entryAt(at[6]), entryAt(at[5]), entryAt(at[4]),
                       entryAt(at[3]), entryAt(at[2]), entryAt(at[1]), entryAt(at[0]));
  // a < 2^38 and 3^c < 2^24: the 64-bit product is exact.
  const __m512i product =
      _mm512_mullo_epi64(Shift512<kVectorStrideBits>(v), _mm512_and_si512(entry, multiplierMask));
  v = _mm512_add_epi64(product, _mm512_and_si512(Shift512<32>(entry), addendMask));
  meta = _mm512_add_epi64(meta, Shift512<58>(entry));
}

HAILSTONE_WIDE_AVX512_TARGET void FollowVectorsAvx512(const uint64_t* ns, uint32_t* lengths,
                                                      size_t count, uint64_t* queueValue,
                                                      uint64_t* queueMeta, const Tables& tables) {
  const uint64_t* table = VectorStrides().data();
  const __m512i below = _mm512_set1_epi64(static_cast<int64_t>(kVectorFrom));
  const __m512i top = _mm512_set1_epi64(static_cast<int64_t>(kVectorEnd - 1));
  const __m512i order = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
  auto leaving = [&](__m512i v) HAILSTONE_WIDE_AVX512_TARGET {
    return static_cast<__mmask8>(_mm512_cmplt_epu64_mask(v, below) |
                                 _mm512_cmpgt_epu64_mask(v, top));
  };
  auto enqueue = [&](__m512i v, __m512i meta, __mmask8 mask, size_t& queued)
                     HAILSTONE_WIDE_AVX512_TARGET {
                       _mm512_mask_compressstoreu_epi64(queueValue + queued, mask, v);
                       _mm512_mask_compressstoreu_epi64(queueMeta + queued, mask, meta);
                       queued += static_cast<unsigned>(__builtin_popcount(mask));
                     };
  auto place = [&](size_t first, __m512i offsets) HAILSTONE_WIDE_AVX512_TARGET {
    return _mm512_maskz_slli_epi64(
        0xff, _mm512_add_epi64(_mm512_set1_epi64(static_cast<int64_t>(first)), offsets), 32);
  };
  __m512i v[kVectors512];
  __m512i meta[kVectors512];
  for (int j = 0; j < kVectors512; ++j) {
    v[j] = _mm512_loadu_si512(ns + 8 * j);
    meta[j] = place(8 * static_cast<size_t>(j), order);
  }
  size_t next = kVectorLanes512;
  size_t queued = 0;
  for (bool more = true; more;) {
    for (int j = 0; j < kVectors512; ++j) {
      if (next + 8 > count) {
        more = false;
        break;
      }
      const __mmask8 leave = leaving(v[j]);
      enqueue(v[j], meta[j], leave, queued);
      v[j] = _mm512_mask_expandloadu_epi64(v[j], leave, ns + next);
      meta[j] = _mm512_mask_mov_epi64(meta[j], leave,
                                      place(next, _mm512_maskz_expand_epi64(leave, order)));
      next += static_cast<unsigned>(__builtin_popcount(leave));
      StrideLanes512(table, v[j], meta[j]);
    }
  }
  // As in the AVX2 lanes: a lane with no N left holds a stand-in at place
  // `count`, whose leaving is not queued.
  const __m512i standIn = below;
  const __m512i standInMeta = _mm512_set1_epi64(static_cast<int64_t>(count) << 32);
  size_t going = kVectorLanes512;
  while (going > 0) {
    for (int j = 0; j < kVectors512; ++j) {
      const __mmask8 leave = leaving(v[j]);
      const auto real =
          static_cast<__mmask8>(leave & _mm512_cmplt_epu64_mask(meta[j], standInMeta));
      enqueue(v[j], meta[j], real, queued);
      going -= static_cast<unsigned>(__builtin_popcount(real));
      v[j] = _mm512_mask_mov_epi64(v[j], leave, standIn);
      meta[j] = _mm512_mask_mov_epi64(meta[j], leave, standInMeta);
      StrideLanes512(table, v[j], meta[j]);
    }
  }
  if (next < count) FollowMany<8>(ns + next, lengths + next, count - next, tables);
  FinishQueue(lengths, queueValue, queueMeta, queued, tables);
}

#endif

}  // namespace

namespace {

#if HAILSTONE_WIDE_AVX2
#define HAILSTONE_WIDE_CPU_HAS(NEEDS)        \
  +[] {                                      \
    __builtin_cpu_init();                    \
    return true NEEDS(HAILSTONE_NEED_CHECK); \
  }
#endif

#if HAILSTONE_WIDE_AVX2
const std::array<LaneKernel, 2> kLaneKernels = {{
    {"avx2", HAILSTONE_NEEDS_TEXT(HAILSTONE_AVX2_NEEDS),
     HAILSTONE_WIDE_CPU_HAS(HAILSTONE_AVX2_NEEDS), kVectorLanes, &FollowVectorsAvx2},
    {"avx512", HAILSTONE_NEEDS_TEXT(HAILSTONE_AVX512_NEEDS),
     HAILSTONE_WIDE_CPU_HAS(HAILSTONE_AVX512_NEEDS), kVectorLanes512, &FollowVectorsAvx512},
}};
#else
const std::array<LaneKernel, 0> kLaneKernels{};
#endif

}  // namespace

std::span<const LaneKernel> LaneKernels() { return kLaneKernels; }

bool LanesRun(const LaneKernel& lanes) {
  // Asked once per row and process.
  static const std::vector<bool> runs = [] {
    std::vector<bool> each;
    for (const LaneKernel& row : kLaneKernels) each.push_back(row.runs());
    return each;
  }();
  return runs[static_cast<size_t>(&lanes - kLaneKernels.data())];
}

const LaneKernel* ChosenLanes() {
  static const LaneKernel* const chosen = [] {
    const LaneKernel* last = nullptr;
    for (const LaneKernel& row : kLaneKernels) {
      if (LanesRun(row)) last = &row;
    }
    return last;
  }();
  return chosen;
}

bool VectorLanesAvailable() { return ChosenLanes() != nullptr; }

void FollowVectors(const LaneKernel& lanes, const uint64_t* ns, uint32_t* lengths, size_t count) {
  if (!LanesRun(lanes)) throw std::logic_error("this processor lacks the lanes' instructions");
  for (size_t i = 0; i < count; ++i) {
    if (ns[i] < kVectorFrom || ns[i] >= kVectorEnd) {
      throw std::invalid_argument("the vector lanes take N in 2^22..2^53-1 only");
    }
  }
  const Tables& tables = GetTables();
  // A lane keeps its N's place in 31 bits: batches of at most 2^20.
  constexpr size_t kMost = size_t{1} << 20;
  std::vector<uint64_t> queueValue(std::min(count, kMost) + 4);
  std::vector<uint64_t> queueMeta(queueValue.size());
  while (count >= 2 * lanes.lanes) {
    const size_t part = std::min(count, kMost);
    lanes.follow(ns, lengths, part, queueValue.data(), queueMeta.data(), tables);
    ns += part;
    lengths += part;
    count -= part;
  }
  FollowMany<8>(ns, lengths, count, tables);
}

void FollowVectors(const uint64_t* ns, uint32_t* lengths, size_t count) {
  if (!VectorLanesAvailable()) throw std::logic_error("no vector lanes on this processor or build");
  FollowVectors(*ChosenLanes(), ns, lengths, count);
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
// they came, a batch at a time: in AVX2 lanes where the processor has them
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
