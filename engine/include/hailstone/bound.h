// Bound texts: what a user types as the low or the high N.
#pragma once

#include <cstdint>
#include <string_view>

#include "hailstone/decimal.h"  // the plain decimal readers, which shard lines use too

namespace hailstone {

// Reads a bound text: leading spaces (code 32 only), one optional sign, an
// optional hexadecimal marker ("$", "x", "X", "0x", "0X"), then digits to
// the very end. Decimal must fit 32 bits signed; hexadecimal is a 32-bit
// pattern of at most 8 significant digits. Returns false, leaving value
// untouched, for any other text.
bool TryParseBound(std::string_view text, int32_t& value);

// A bound text as that grammar reads it up to the digits: the spaces, the
// sign and the marker taken off; digits is the rest, not yet checked.
struct BoundSpelling {
  bool negative = false;
  bool hex = false;
  std::string_view digits;
};
BoundSpelling SplitBound(std::string_view text);

// The bound that a text denotes, or 0 for a text that is no valid integer.
int32_t ParseBound(std::string_view text);

}  // namespace hailstone
