#!/usr/bin/env python3
"""What people write to draw a range's shape without this project: a plain
Python loop over every N, then a matplotlib scatter of cycle length against
N, saved as a PNG. The yardstick for `hailstone-explore --save FILE.png
--size 1200x800 shape LOW HIGH`, timed as whole processes beside it (for
example with /usr/bin/time). Needs Debian's python3-matplotlib, which
nothing else of the project does.

Usage: /usr/bin/python3 explore_scatter.py LOW HIGH FILE.png
"""
import argparse

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def cycle_length(n):
    length = 1
    while n > 1:
        n = 3 * n + 1 if n % 2 else n // 2
        length += 1
    return length


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("low", type=int)
    parser.add_argument("high", type=int)
    parser.add_argument("file")
    args = parser.parse_args()
    ns = range(args.low, args.high + 1)
    lengths = [cycle_length(n) for n in ns]
    figure, axes = plt.subplots(figsize=(12, 8), dpi=100)
    axes.scatter(ns, lengths, s=0.1, marker=".", linewidths=0)
    axes.set_xlabel("N")
    axes.set_ylabel("cycle length")
    figure.savefig(args.file)


if __name__ == "__main__":
    main()
