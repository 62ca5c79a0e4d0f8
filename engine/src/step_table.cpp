#include "step_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>

namespace hailstone::detail {
namespace {

struct Table {
  alignas(64) std::array<uint64_t, kStepTableSize> entries;
};

// s T-steps from v, as the rule takes them. Without a branch on each
// step's parity, so that building the table at every start costs next to
// nothing: an odd v becomes (v + 2v + 1) / 2, an even one v / 2.
uint64_t Entry(uint64_t v, int s, bool direct) {
  uint64_t multiplier = 1;
  uint64_t steps = 0;
  for (int i = 0; i < s; ++i) {
    const uint64_t odd = v & 1;
    v = (v + (odd * (2 * v + 1))) >> 1;
    multiplier += odd * 2 * multiplier;
    steps += 1 + odd;
  }
  if (direct) multiplier = 0;
  // Fields that do not fit would silently give wrong strides.
  if (multiplier > UINT32_MAX || v > kAddendMask) std::abort();
  return multiplier | v << kAddendShift | steps << kStepsShift;
}

Table* Build() {
  auto* table = new Table;
  table->entries[0] = 0;  // never asked for: N <= 1 stops at once
  for (uint64_t v = 1; v <= kDirectLimit; ++v) {
    const int s = std::min(kStrideBits, static_cast<int>(std::bit_width(v - 1)));
    table->entries[v] = Entry(v, s, true);
  }
  for (uint64_t r = 0; r < kDirectLimit; ++r) {
    table->entries[kResidueBase + r] = Entry(r, kStrideBits, false);
  }
  return table;
}

}  // namespace

const uint64_t* StepTable() {
  // Built once and kept for the program's life, as the kernels may run on
  // any thread at any time.
  static const Table* const table = Build();
  return table->entries.data();
}

}  // namespace hailstone::detail
