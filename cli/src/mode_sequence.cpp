// --sequence N: every value from N down to the first of 1 or less.
#include "big_decimal.h"
#include "hailstone/wide.h"
#include "modes.h"
#include "output.h"
#include "quote.h"

namespace hailstone::cli {

int RunSequence(const Invocation& call) {
  wide::BigInt n;
  if (!ParseBigInt(call.operands[0], n)) {
    Complain(Quote(call.operands[0]) + " is not a decimal integer");
    return kUsage;
  }
  if (call.check) return kOk;
  Output out;
  bool ok = true;
  wide::ForEachValue(n, [&](const wide::BigInt& value) {
    ok = out.Write(DecimalText(value)) && out.Write("\n");
    return ok;
  });
  return ok && out.Flush() ? kOk : kFailed;
}

}  // namespace hailstone::cli
