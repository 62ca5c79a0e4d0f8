// Decimal N of any size, as --length and --sequence take them.
#pragma once

#include <string>
#include <string_view>

#include "hailstone/wide.h"

namespace hailstone::cli {

// One optional sign, then decimal digits, nothing else. Returns false,
// leaving value untouched, for any other text.
bool ParseBigInt(std::string_view text, wide::BigInt& value);

// The decimal text of value, with a minus sign if it is negative.
std::string DecimalText(const wide::BigInt& value);

}  // namespace hailstone::cli
