// --length N...: "N L" for each N, of any size.
#include <string>
#include <vector>

#include "big_decimal.h"
#include "hailstone/wide.h"
#include "modes.h"
#include "output.h"
#include "quote.h"

namespace hailstone::cli {

int RunLength(const Invocation& call) {
  std::vector<wide::BigInt> numbers(call.operands.size());
  // Every operand is parsed before the first answer is written, so one bad N among good ones gives
  // kUsage and no partial output.
  for (size_t k = 0; k < numbers.size(); ++k) {
    if (!ParseBigInt(call.operands[k], numbers[k])) {
      Complain(Quote(call.operands[k]) + " is not a decimal integer");
      return kUsage;
    }
  }
  if (call.check) return kOk;
  Output out;
  for (const wide::BigInt& n : numbers) {
    std::string line = DecimalText(n);
    line.append(1, ' ').append(std::to_string(wide::CycleLength(n))).append(1, '\n');
    // A failed write ends the loop, which spares the cycle lengths still to be computed.
    if (!out.Write(line)) return kFailed;
  }
  return out.Flush() ? kOk : kFailed;
}

}  // namespace hailstone::cli
