#!/usr/bin/env python3
"""Glide records, path records and convergence-check figures for windows of
N past 32 bits, by following every N one step at a time (3n+1 and n/2 each
one step) in Python integers. Shares no code with the engine.

Usage: field_oracle.py > ../data/field_windows.txt
"""
import sys

SIEVE_BITS = 12  # the sieve size the check's count is given for


def below(n):
    """Steps to the first value below n, the highest value before it, and it."""
    v, high, steps = n, n, 0
    while v >= n:
        if v & 1:
            v = 3 * v + 1
            high = max(high, v)
        else:
            v //= 2
        steps += 1
    return steps, high, v


def peak(n):
    v, high = n, n
    while v > 1:
        v = 3 * v + 1 if v & 1 else v // 2
        high = max(high, v)
    return high


def glide_records(lo, hi):
    out, best = [], 0
    for n in range(lo, hi + 1):
        g = below(n)[0]
        if g > best:
            best = g
            out.append((n, g))
    return out


def path_records(lo, hi):
    out, best = [], 0
    for n in range(lo, hi + 1):
        p = peak(n)
        if p > best:
            best = p
            out.append((n, p))
    return out


def falls_within(r, k):
    """Whether residue r mod 2^k falls below its start within k T-steps for
    every larger N of its class: some prefix has fewer 3s than 2s can undo."""
    v, odd = r, 0
    for i in range(1, k + 1):
        if v & 1:
            v = (3 * v + 1) // 2
            odd += 1
        else:
            v //= 2
        if 3 ** odd < 2 ** i:
            return True
    return False


def check(lo, hi, k):
    """The count of N a check with a 2^k sieve and the 3q+2 / 9q+4 rules
    follows, and the highest value of any N before it falls below itself."""
    least = max(lo, 2)
    followed, highest = 0, 1
    for n in range(max(lo, 2), hi + 1):
        highest = max(highest, below(n)[1])
        if n % 3 == 2 and (2 * n - 1) // 3 >= least:
            continue
        if n % 9 == 4 and (8 * n - 5) // 9 >= least:
            continue
        if n >> k >= 1 and falls_within(n % (1 << k), k):
            continue
        followed += 1
    return followed, highest


WINDOWS = [
    ("glide", 2**32 - 1500, 2**32 + 2500),
    ("glide", 2**63 - 1500, 2**63 + 1500),
    ("glide", 2**64 - 3000, 2**64 - 1),
    ("path", 2**32 - 1500, 2**32 + 2500),
    ("path", 2**63 - 1000, 2**63 + 1000),
    ("path", 2**64 - 2000, 2**64 - 1),
    ("verify", 1, 5000),
    ("verify", 2**32 - 1500, 2**32 + 2500),
    ("verify", 2**63 - 1500, 2**63 + 1500),
    ("verify", 2**64 - 3000, 2**64 + 1000),
    ("verify", 2**66, 2**66 + 3000),
    ("verify", 2**127 + 5, 2**127 + 300),
    ("verify", 2**128 - 300, 2**128 - 1),
]


def main():
    print("# Written by wide/tests/oracle/field_oracle.py: glide and path records and")
    print("# check figures (count with a 2^%d sieve, highest value) for windows." % SIEVE_BITS)
    for kind, lo, hi in WINDOWS:
        print("window %s %d %d" % (kind, lo, hi))
        if kind == "glide":
            for n, g in glide_records(lo, hi):
                print(n, g)
        elif kind == "path":
            for n, p in path_records(lo, hi):
                print(n, p)
        else:
            followed, highest = check(lo, hi, SIEVE_BITS)
            print(followed, highest)
        print("end")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
