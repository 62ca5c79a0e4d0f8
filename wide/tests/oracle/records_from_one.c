/* Path and glide records from 1, by following every N one step at a time
   (3n+1 and n/2 each one step) in 128-bit integers. Shares no code with the
   engine. For N >= 2 it follows N until the first value below N: that many
   steps is the glide, and the highest value on the way decides a path record,
   because the value reached below N has a peak no higher than the best of
   the smaller N, all of which were seen before.
   Usage: records_from_one LIMIT > out; lines "path N PEAK" and "glide N GLIDE". */
#include <stdio.h>
#include <stdlib.h>

typedef unsigned __int128 u128;

static void put(u128 v) {
  char buf[64];
  int i = 63;
  buf[i] = 0;
  do { buf[--i] = (char)('0' + (int)(v % 10)); v /= 10; } while (v);
  fputs(buf + i, stdout);
}

int main(int argc, char** argv) {
  unsigned long long limit = strtoull(argv[1], 0, 10);
  u128 bestPeak = 1;
  unsigned long long bestGlide = 0;
  printf("path 1 1\n");
  for (unsigned long long n = 2; n <= limit; ++n) {
    u128 v = n, peak = n;
    unsigned long long steps = 0;
    while (v >= n) {
      if (v & 1) {
        if (v > (~(u128)0 - 1) / 3) { fprintf(stderr, "overflow at %llu\n", n); return 1; }
        v = 3 * v + 1;
        if (v > peak) peak = v;
      } else {
        v >>= 1;
      }
      ++steps;
    }
    if (peak > bestPeak) {
      bestPeak = peak;
      printf("path %llu ", n); put(peak); printf("\n");
    }
    if (steps > bestGlide) {
      bestGlide = steps;
      printf("glide %llu %llu\n", n, steps);
    }
    if ((n & 0xFFFFFFF) == 0) fflush(stdout);
  }
  return 0;
}
