// The memo solution as a whole program, to time beside hailstone-cli's
// filter as commands: lines "i j" in, "i j max" out, both ends in 1..10^6.
#include "memo_judge.h"

#include <cstdio>

int main() {
  const std::vector<uint16_t> lengths = hailstone::memo::Lengths();
  int i = 0, j = 0;
  while (std::scanf("%d %d", &i, &j) == 2) {
    std::printf("%d %d %d\n", i, j, hailstone::memo::Largest(lengths, i, j));
  }
  return 0;
}
